/*
 * Forks a child that enters a mount namespace, lets the caller change it, then execs the tool with
 * its output going to a file that the parent reads after waiting. The environment, arguments and
 * output path are built before the fork, so the child needn't allocate for them. The child reports
 * setup failures through its exit status: kNoNamespace becomes nullopt, and other codes become the
 * result's status.
 */
#include "support/own_mounts_run.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <vector>

#include "support/run_tool.h"

extern char** environ;

namespace lomars::testing {

namespace {
constexpr int kNoNamespace = 77;
}  // namespace

std::optional<OwnMountsRun> runInOwnMounts(const std::string& directory, const std::string& path,
                                           const std::map<std::string, std::string>& settings,
                                           const std::function<bool()>& arrange) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    std::string name = entry.substr(0, entry.find('='));
    if (name != "SSL_CERT_FILE" && name != "SSL_CERT_DIR" && !settings.count(name)) env.push_back(entry);
  }
  for (const auto& [name, value] : settings) env.push_back(name + "=" + value);
  // These pointers lead into the strings of env, so env must be complete before this loop and stay
  // unchanged until execve.
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string program = toolPath();
  std::string argument = path;
  char* argv[] = {program.data(), argument.data(), nullptr};
  std::string outputFile = directory + "/.output";

  pid_t pid = fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    // A new namespace copies the old one's propagation settings; without the recursive MS_PRIVATE,
    // mounts made by arrange could spread back to the host's.
    if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        !arrange())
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
  OwnMountsRun result;
  // Death by a signal leaves no exit code, so it shows as -1.
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  std::ifstream output(outputFile);
  std::ostringstream text;
  text << output.rdbuf();
  result.output = text.str();
  return result;
}

}  // namespace lomars::testing
