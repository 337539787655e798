#include "support/windows_helper.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <utility>

extern char** environ;

namespace lomars::testing {

std::string fileHolderCommand() {
  const char* command = std::getenv("LOMARS_TEST_FILE_HOLDER");
  return command ? command : "";
}

namespace {

// Wine's C runtime may write text mode's "\r\n"; the answers are compared without it.
std::string withoutCarriageReturns(std::string text) {
  std::string kept;
  for (char c : text)
    if (c != '\r') kept += c;
  return kept;
}

int waitFor(pid_t pid) {
  int wstatus = 0;
  while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
}

}  // namespace

FileHolderSession::FileHolderSession(const std::vector<std::string>& arguments) {
  std::string command = fileHolderCommand();
  if (command.empty()) throw std::runtime_error("LOMARS_TEST_FILE_HOLDER is not set");
  std::vector<std::string> words{command};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    throw std::runtime_error("pipe failed");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  close(out[1]);
  input_ = in[1];
  output_ = out[0];
  if (spawned != 0) {
    close(input_);
    close(output_);
    throw std::runtime_error("cannot start " + command + ": " + std::strerror(spawned));
  }
}

FileHolderSession::~FileHolderSession() { finish(); }

std::string FileHolderSession::readLine() {
  for (;;) {
    std::size_t end = pending_.find('\n');
    if (end != std::string::npos) {
      std::string line = withoutCarriageReturns(pending_.substr(0, end));
      pending_.erase(0, end + 1);
      return line;
    }
    char block[256];
    ssize_t n = output_ < 0 ? 0 : ::read(output_, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return withoutCarriageReturns(std::exchange(pending_, {}));
    pending_.append(block, static_cast<std::size_t>(n));
  }
}

void FileHolderSession::writeLine(const std::string& line) {
  std::string bytes = line + "\n";
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(input_, data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("the helper's input is closed");
    data += n;
    left -= static_cast<std::size_t>(n);
  }
}

int FileHolderSession::finish() {
  if (pid_ < 0) return status_;
  close(input_);
  while (!readLine().empty()) {
  }
  close(output_);
  input_ = output_ = -1;
  status_ = waitFor(pid_);
  pid_ = -1;
  return status_;
}

std::string windowsToolProgram() {
  const char* program = std::getenv("LOMARS_TEST_WINDOWS_TOOL");
  return program ? program : "";
}

namespace {

std::string shellQuoted(const std::string& word) {
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

ToolResult runWindowsCommandLine(const std::string& arguments,
                                 const std::map<std::string, std::optional<std::string>>& environment,
                                 const std::string& workingDirectory) {
  if (fileHolderCommand().empty() || windowsToolProgram().empty())
    throw std::runtime_error("LOMARS_TEST_FILE_HOLDER and LOMARS_TEST_WINDOWS_TOOL name no programs");
  return runShell(shellQuoted(fileHolderCommand()) + " start " + shellQuoted(windowsToolProgram()) + " " +
                      shellQuoted(arguments),
                  environment, workingDirectory);
}

HelperResult runFileHolder(const std::vector<std::string>& arguments) {
  FileHolderSession session(arguments);
  HelperResult result;
  for (std::string line = session.readLine(); !line.empty(); line = session.readLine()) result.out += line + "\n";
  result.status = session.finish();
  return result;
}

}  // namespace lomars::testing
