// Where the portable tool, whose libcurl knows no certificate location of its own, finds the system's
// certificate authorities when neither SSL_CERT_FILE nor SSL_CERT_DIR is set. Each run sees, in a
// mount namespace of its own, an empty /etc with the server's CA as the one bundle, in one
// distribution's usual place at a time.
#include <elf.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "storage/ca_bundle.h"
#include "support/run_tool.h"
#include "support/storage_server.h"
#include "support/temp_dir.h"

extern char** environ;

namespace lomars {
namespace {

using testing::TempDir;

constexpr int kNoNamespace = 77;

// Whether `program` names an ELF interpreter, as every dynamically linked program does; the portable
// build is static and has none.
bool isDynamic(const std::string& program) {
  std::ifstream file(program, std::ios::binary);
  Elf64_Ehdr header{};
  if (!file.read(reinterpret_cast<char*>(&header), sizeof header)) return true;
  for (int i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr segment{};
    file.seekg(static_cast<std::streamoff>(header.e_phoff + i * sizeof segment));
    if (!file.read(reinterpret_cast<char*>(&segment), sizeof segment)) return true;
    if (segment.p_type == PT_INTERP) return true;
  }
  return false;
}

struct ToolRun {
  int status = -1;
  std::string output;  // standard output and error together
};

// Runs the tool on `path` in `directory` with a fresh, empty /etc holding `bundle` at `place` alone
// (nothing at all when `place` is empty); nullopt when this process may not make a mount namespace.
std::optional<ToolRun> runWithBundleAt(const std::string& place, const std::string& bundle,
                                       const std::string& directory, const std::string& path,
                                       const std::string& baseUrl) {
  std::vector<std::string> env{"SUPABASE_URL=" + baseUrl, "SUPABASE_ANON_KEY=key"};
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    std::string name = entry.substr(0, entry.find('='));
    if (name != "SSL_CERT_FILE" && name != "SSL_CERT_DIR" && name.rfind("SUPABASE_", 0) != 0)
      env.push_back(entry);
  }
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<std::string> folders;  // those to make under the fresh /etc, outermost first
  for (std::filesystem::path p = std::filesystem::path(place).parent_path(); p.string().size() > 4;
       p = p.parent_path())
    folders.insert(folders.begin(), p.string());
  std::string program = testing::toolPath();
  std::string argument = path;
  char* argv[] = {program.data(), argument.data(), nullptr};
  std::string outputFile = directory + "/.output";

  // Only system calls between fork and exec: the test process has other threads.
  pid_t pid = fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", "/etc", "tmpfs", 0, "mode=755") != 0)
      _exit(kNoNamespace);
    for (const std::string& folder : folders)
      if (mkdir(folder.c_str(), 0755) != 0) _exit(125);
    if (!place.empty()) {
      int made = open(place.c_str(), O_WRONLY | O_CREAT, 0644);
      if (made < 0 || close(made) != 0 || mount(bundle.c_str(), place.c_str(), nullptr, MS_BIND, nullptr) != 0)
        _exit(125);
    }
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

TEST(CaBundlePlaces, PortableToolFindsTheBundleInEachDistributionsPlace) {
  if (isDynamic(testing::toolPath()))
    GTEST_SKIP() << "the tool under test is dynamically linked: its libcurl has a certificate location";
  testing::StorageServer server;
  TempDir dir;
  int i = 0;
  for (const char* place : caBundlePlaces()) {
    std::string path = "f" + std::to_string(i++) + ".txt";
    dir.write(path, place);
    std::optional<ToolRun> run = runWithBundleAt(place, server.caFile(), dir.path(), path, server.baseUrl());
    if (!run) GTEST_SKIP() << "no private mount namespace here (needs root)";
    EXPECT_EQ(run->status, 0) << place << "\n" << run->output;
    EXPECT_EQ(server.object(path), std::optional<std::string>(place));
  }
}

TEST(CaBundlePlaces, PortableToolWithoutAnyBundleStopsNamingThePlacesAndTheRemedy) {
  if (isDynamic(testing::toolPath()))
    GTEST_SKIP() << "the tool under test is dynamically linked: its libcurl has a certificate location";
  testing::StorageServer server;
  TempDir dir;
  dir.write("a.txt", "a");
  std::optional<ToolRun> run = runWithBundleAt("", "", dir.path(), "a.txt", server.baseUrl());
  if (!run) GTEST_SKIP() << "no private mount namespace here (needs root)";
  EXPECT_EQ(run->status, 2) << run->output;
  EXPECT_NE(run->output.find(missingCaBundleMessage(caBundlePlaces())), std::string::npos) << run->output;
  EXPECT_FALSE(server.object("a.txt").has_value());
}

}  // namespace
}  // namespace lomars
