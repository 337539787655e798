/*
 * Starts the tool or a shell as a child process, collects its two output streams separately, and
 * returns them with its exit status or signal and its read count. The run functions differ in what
 * they put behind standard error, a pipe or a raw pseudo-terminal, and hand both ends to runWith,
 * which spawns, reads to the end, waits and reaps. A second thread sends a signal when the caller
 * asks for one. Which program is under test comes from environment variables, looked up at each
 * call.
 */
#include "support/run_tool.h"

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <tuple>
#include <utility>
#include <thread>

#include "support/read_to_end.h"
#include "support/tool_command.h"

namespace lomars::testing {

std::string toolPath() {
  // A variable that is set but empty counts as unset.
  const char* other = std::getenv("LOMARS_TEST_TOOL");
  return other && *other ? other : LOMARS_BINARY;
}

bool underEmulation() {
  const char* emulated = std::getenv("LOMARS_TEST_EMULATED");
  return emulated && *emulated;
}

std::string toolBinary() {
  // underEmulation has just found the variable set, so getenv doesn't hand std::string a null
  // pointer.
  return underEmulation() ? std::getenv("LOMARS_TEST_EMULATED") : toolPath();
}

std::uint64_t bytesReadBy(const std::string& process) {
  std::ifstream io("/proc/" + process + "/io");
  std::string name;
  std::uint64_t value = 0;
  // The file holds lines such as "rchar: 4096", so each pass takes a name with its colon and a
  // number. If the file can't be opened, the first extraction fails and the result is 0.
  while (io >> name >> value)
    if (name == "rchar:") return value;
  return 0;
}

namespace {

// Sends `signal` to `pid` the first time `ready` says so, unless `ended` comes first.
void signalWhenReady(pid_t pid, const std::function<bool()>& ready, int signal, const std::atomic<bool>& ended) {
  // After 30 seconds this gives up silently, and the tool runs on without the signal. ready is
  // called on this thread, not on the test's.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!ended && std::chrono::steady_clock::now() < deadline) {
    if (ready()) {
      ::kill(pid, signal);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Runs `program` with standard error on `errWrite`, collecting what arrives at `errRead`; closes both.
// With `ready`, `signal` is sent to the process once it returns true.
ToolResult runWith(const std::string& program, const std::vector<std::string>& arguments,
                   const std::map<std::string, std::optional<std::string>>& environment,
                   const std::string& workingDirectory, int errWrite, int errRead,
                   const std::function<bool()>& ready = {}, int signal = 0) {
  ToolCommand command(program, arguments, environment);
  int outPipe[2];
  if (pipe2(outPipe, O_CLOEXEC) != 0) {
    close(errWrite);
    close(errRead);
    throw std::runtime_error("pipe failed");
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // The pipe ends are close-on-exec, but dup2's copies don't inherit that flag, so the child keeps
  // its standard streams and none of the originals.
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errWrite, 2);
  // The directory changes in the child before the exec, so a relative program path would be looked
  // up from the new directory.
  if (!workingDirectory.empty())
    posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.c_str());

  pid_t pid;
  int spawned = posix_spawn(&pid, command.program(), &actions, nullptr, command.argv(), command.envp());
  posix_spawn_file_actions_destroy(&actions);
  // The parent's copies of the write ends must go, or readToEnd would never see either stream end.
  close(outPipe[1]);
  close(errWrite);
  if (spawned != 0) {
    close(outPipe[0]);
    close(errRead);
    throw std::runtime_error(std::string("cannot start ") + command.program() + ": " + std::strerror(spawned));
  }

  ToolResult result;
  std::atomic<bool> finished{false};
  std::thread signaller;
  // The thread uses pid, ready and finished by reference, so it has to be joined before this
  // function returns.
  if (ready) signaller = std::thread([&] { signalWhenReady(pid, ready, signal, finished); });
  readToEnd(outPipe[0], errRead, result.out, result.err);
  siginfo_t ended{};
  // WNOWAIT waits without reaping: the process stays a zombie and keeps its /proc entry, which
  // bytesReadBy needs. The waitpid below then reaps it.
  while (waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
  }
  // Still there once the process has ended, until it is reaped: a late signal reaches no other.
  finished = true;
  if (signaller.joinable()) signaller.join();
  result.bytesRead = bytesReadBy(std::to_string(pid));
  int wstatus = 0;
  while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  // Exit code 3 gives status 3 and signal 0; death by SIGTERM gives status -1 and signal 15.
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  result.signal = WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : 0;
  return result;
}

}  // namespace

ToolResult runTool(const std::vector<std::string>& arguments,
                   const std::map<std::string, std::optional<std::string>>& environment,
                   const std::string& workingDirectory) {
  int errPipe[2];
  if (pipe2(errPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  return runWith(toolPath(), arguments, environment, workingDirectory, errPipe[1], errPipe[0]);
}

ToolResult runShell(const std::string& commandLine,
                    std::map<std::string, std::optional<std::string>> environment,
                    const std::string& workingDirectory) {
  std::string tool = toolPath();
  const char* path = std::getenv("PATH");
  // Overrides a PATH given by the caller, in this function's own copy of the map. With the tool at
  // /build/lomars the value starts with "/build:", so the shell looks there first.
  environment["PATH"] = tool.substr(0, tool.rfind('/')) + ":" + (path ? path : "/usr/bin:/bin");
  int errPipe[2];
  if (pipe2(errPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  return runWith("/bin/sh", {"-c", commandLine}, environment, workingDirectory, errPipe[1], errPipe[0]);
}

namespace {

// Standard error on a pseudo-terminal in raw mode, `columns` wide (no size when 0): {slave, master}.
std::pair<int, int> rawTerminal(unsigned short columns) {
  // Raw, so the terminal passes bytes through unchanged (no "\n" made into "\r\n").
  termios mode{};
  cfmakeraw(&mode);
  winsize size{};
  size.ws_row = 24;
  size.ws_col = columns;
  int master = -1, slave = -1;
  // Without columns no size is passed at all, so the 24 rows set above don't apply either.
  if (openpty(&master, &slave, nullptr, &mode, columns ? &size : nullptr) != 0)
    throw std::runtime_error(std::string("openpty failed: ") + std::strerror(errno));
  // openpty takes no close-on-exec flag, so it is set afterwards. The child is then left with just
  // the slave's copy on descriptor 2.
  fcntl(master, F_SETFD, FD_CLOEXEC);
  fcntl(slave, F_SETFD, FD_CLOEXEC);
  return {slave, master};
}

}  // namespace

ToolResult runToolOnTerminal(const std::vector<std::string>& arguments,
                             const std::map<std::string, std::optional<std::string>>& environment,
                             const std::string& workingDirectory, unsigned short columns) {
  auto [slave, master] = rawTerminal(columns);
  // The slave plays the write end and the master the read end; reading stops once each holder of
  // the slave has closed it.
  return runWith(toolPath(), arguments, environment, workingDirectory, slave, master);
}

ToolResult runToolSignalled(const std::vector<std::string>& arguments,
                            const std::map<std::string, std::optional<std::string>>& environment,
                            const std::string& workingDirectory, const std::function<bool()>& ready, int signal,
                            unsigned short columns) {
  int errWrite = -1, errRead = -1;
  // Either branch yields a write end for the child and a read end to collect from, so runWith
  // treats pipe and terminal alike.
  if (columns) {
    std::tie(errWrite, errRead) = rawTerminal(columns);
  } else {
    int errPipe[2];
    if (pipe2(errPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    errWrite = errPipe[1];
    errRead = errPipe[0];
  }
  return runWith(toolPath(), arguments, environment, workingDirectory, errWrite, errRead, ready, signal);
}

}  // namespace lomars::testing
