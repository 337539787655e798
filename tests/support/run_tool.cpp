#include "support/run_tool.h"

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "support/read_to_end.h"
#include "support/tool_command.h"

namespace lomars::testing {

std::string toolPath() {
  const char* other = std::getenv("LOMARS_TEST_TOOL");
  return other && *other ? other : LOMARS_BINARY;
}

bool underEmulation() {
  const char* emulated = std::getenv("LOMARS_TEST_EMULATED");
  return emulated && *emulated;
}

std::string toolBinary() {
  return underEmulation() ? std::getenv("LOMARS_TEST_EMULATED") : toolPath();
}

std::uint64_t bytesReadBy(const std::string& process) {
  std::ifstream io("/proc/" + process + "/io");
  std::string name;
  std::uint64_t value = 0;
  while (io >> name >> value)
    if (name == "rchar:") return value;
  return 0;
}

namespace {

// Runs `program` with standard error on `errWrite`, collecting what arrives at `errRead`; closes both.
ToolResult runWith(const std::string& program, const std::vector<std::string>& arguments,
                   const std::map<std::string, std::optional<std::string>>& environment,
                   const std::string& workingDirectory, int errWrite, int errRead) {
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
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errWrite, 2);
  if (!workingDirectory.empty())
    posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.c_str());

  pid_t pid;
  int spawned = posix_spawn(&pid, command.program(), &actions, nullptr, command.argv(), command.envp());
  posix_spawn_file_actions_destroy(&actions);
  close(outPipe[1]);
  close(errWrite);
  if (spawned != 0) {
    close(outPipe[0]);
    close(errRead);
    throw std::runtime_error(std::string("cannot start ") + command.program() + ": " + std::strerror(spawned));
  }

  ToolResult result;
  readToEnd(outPipe[0], errRead, result.out, result.err);
  siginfo_t ended{};
  while (waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
  }
  // Still there once the process has ended, until it is reaped.
  result.bytesRead = bytesReadBy(std::to_string(pid));
  int wstatus = 0;
  while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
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
  environment["PATH"] = tool.substr(0, tool.rfind('/')) + ":" + (path ? path : "/usr/bin:/bin");
  int errPipe[2];
  if (pipe2(errPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  return runWith("/bin/sh", {"-c", commandLine}, environment, workingDirectory, errPipe[1], errPipe[0]);
}

ToolResult runToolOnTerminal(const std::vector<std::string>& arguments,
                             const std::map<std::string, std::optional<std::string>>& environment,
                             const std::string& workingDirectory, unsigned short columns) {
  // Raw, so the terminal passes bytes through unchanged (no "\n" made into "\r\n").
  termios mode{};
  cfmakeraw(&mode);
  winsize size{};
  size.ws_row = 24;
  size.ws_col = columns;
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, &mode, columns ? &size : nullptr) != 0)
    throw std::runtime_error(std::string("openpty failed: ") + std::strerror(errno));
  fcntl(master, F_SETFD, FD_CLOEXEC);
  fcntl(slave, F_SETFD, FD_CLOEXEC);
  return runWith(toolPath(), arguments, environment, workingDirectory, slave, master);
}

}  // namespace lomars::testing
