// Which certificate authorities the tool trusts: the system's store unless SSL_CERT_FILE or
// SSL_CERT_DIR names others, and then only those. The system's store is made observable by running
// the tool in a mount namespace of its own, where /etc/ssl/certs (libcurl's bundle and hashed
// directory alike) holds what the test puts there.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "support/certificate.h"
#include "support/run_tool.h"
#include "support/storage_server.h"
#include "support/temp_dir.h"

extern char** environ;

namespace lomars {
namespace {

using testing::TempDir;

constexpr int kNoNamespace = 77;

struct ToolRun {
  int status = -1;
  std::string output;  // standard output and error together
};

// Runs the built tool on `path` in `directory` with /etc/ssl/certs replaced by `systemStore`; nullopt
// when this process may not make a mount namespace.
std::optional<ToolRun> runWithSystemStore(const std::string& systemStore, const std::string& directory,
                                      const std::string& path, const std::map<std::string, std::string>& settings) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    std::string name = entry.substr(0, entry.find('='));
    if (name != "SSL_CERT_FILE" && name != "SSL_CERT_DIR" && !settings.count(name)) env.push_back(entry);
  }
  for (const auto& [name, value] : settings) env.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string program = testing::toolPath();
  std::string argument = path;
  char* argv[] = {program.data(), argument.data(), nullptr};
  std::string outputFile = directory + "/.output";

  // Only system calls between fork and exec: the test process has other threads.
  pid_t pid = fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount(systemStore.c_str(), "/etc/ssl/certs", nullptr, MS_BIND, nullptr) != 0)
      _exit(kNoNamespace);
    int out = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int in = open("/dev/null", O_RDONLY);
    if (out < 0 || in < 0 || chdir(directory.c_str()) != 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    execve(program.c_str(), argv, envp.data());
    _exit(127);
  }
  int wstatus = 0;
  while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == kNoNamespace) return std::nullopt;
  ToolRun result;
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  std::ifstream output(outputFile);
  std::ostringstream text;
  text << output.rdbuf();
  result.output = text.str();
  return result;
}

TEST(Trust, NamedAuthoritiesReplaceTheSystemStore) {
  testing::StorageServer server;
  // Only for a certificate that doesn't fit the server, under another name: OpenSSL looks issuers up
  // by name, and a namesake would hide the server's own CA.
  testing::ServerOptions strangerOptions;
  strangerOptions.hosts = {"localhost"};
  testing::StorageServer stranger(strangerOptions);
  TempDir dir;
  // The "system" trusts the server, both in its bundle and in its hashed directory.
  std::string system = dir.path() + "/system";
  testing::addHashedCertificate(system, server.caFile());
  std::filesystem::copy_file(server.caFile(), system + "/ca-certificates.crt");
  std::string serverDir = dir.path() + "/server-ca", strangerDir = dir.path() + "/stranger-ca";
  testing::addHashedCertificate(serverDir, server.caFile());
  testing::addHashedCertificate(strangerDir, stranger.caFile());

  struct Case {
    std::string name;
    std::map<std::string, std::string> trust;
    bool trusted;
  };
  int i = 0;
  for (const Case& c : std::vector<Case>{
           {"the system's store", {}, true},
           {"a file alone", {{"SSL_CERT_FILE", stranger.caFile()}}, false},
           {"a directory alone", {{"SSL_CERT_DIR", strangerDir}}, false},
           {"a directory that holds the CA", {{"SSL_CERT_DIR", serverDir}}, true},
           {"a file that holds the CA", {{"SSL_CERT_FILE", server.caFile()}}, true},
           {"both, the directory holding the CA", {{"SSL_CERT_FILE", stranger.caFile()}, {"SSL_CERT_DIR", serverDir}}, true},
           {"both, the file holding the CA", {{"SSL_CERT_FILE", server.caFile()}, {"SSL_CERT_DIR", strangerDir}}, true}}) {
    std::string path = "f" + std::to_string(i++) + ".txt";
    dir.write(path, c.name);
    auto settings = c.trust;
    settings["SUPABASE_URL"] = server.baseUrl();
    settings["SUPABASE_ANON_KEY"] = "key";
    std::optional<ToolRun> run = runWithSystemStore(system, dir.path(), path, settings);
    if (!run) GTEST_SKIP() << "no private mount namespace here (needs root)";
    EXPECT_EQ(run->status, c.trusted ? 0 : 2) << c.name << "\n" << run->output;
    EXPECT_EQ(server.object(path).has_value(), c.trusted) << c.name;
    if (!c.trusted) {
      EXPECT_NE(run->output.find("certificate"), std::string::npos) << c.name << "\n" << run->output;
    }
  }
}

}  // namespace
}  // namespace lomars
