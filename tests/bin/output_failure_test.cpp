// Standard output that can't be written stops the run at the first line that fails: nothing more is
// uploaded unseen, one line on standard error says why, and the status is 2. Output that is only slow
// to be read is waited for.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "cli/console.h"
#include "support/tool_command.h"
#include "support/tool_system.h"
#include "support/upload_fixture.h"

namespace lomars {
namespace {

using testing::UploadFixture;

struct Outcome {
  int status = -1;  // exit status, or -1 when a signal ended the process
  int signal = 0;
  std::string err;
};

// Runs the built tool in `directory` with `out` as its standard output. The tool starts with SIGPIPE
// at its default action, or ignored as some callers leave it (a process started by a service manager
// or by Python, for instance).
Outcome runWithStdout(int out, bool sigpipeIgnored, const std::vector<std::string>& arguments,
                      const std::map<std::string, std::optional<std::string>>& settings,
                      const std::string& directory) {
  testing::ToolCommand command(testing::toolPath(), arguments, settings);

  int errPipe[2];
  if (pipe2(errPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out, 1);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
  posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());

  // An ignored signal stays ignored across exec; one set to its default in the attributes does not.
  // The mask is cleared too: the test servers block SIGPIPE in their threads.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, pipeOnly;
  sigemptyset(&none);
  sigemptyset(&pipeOnly);
  sigaddset(&pipeOnly, SIGPIPE);
  posix_spawnattr_setsigmask(&attributes, &none);
  short flags = POSIX_SPAWN_SETSIGMASK;
  if (!sigpipeIgnored) {
    posix_spawnattr_setsigdefault(&attributes, &pipeOnly);
    flags |= POSIX_SPAWN_SETSIGDEF;
  }
  posix_spawnattr_setflags(&attributes, flags);

  struct sigaction ignore {}, previous{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &previous);
  pid_t pid;
  int spawned = posix_spawn(&pid, command.program(), &actions, &attributes, command.argv(), command.envp());
  sigaction(SIGPIPE, &previous, nullptr);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  close(errPipe[1]);
  if (spawned != 0) {
    close(errPipe[0]);
    throw std::runtime_error("cannot start the tool");
  }

  Outcome outcome;
  char buffer[4096];
  ssize_t n;
  while ((n = read(errPipe[0], buffer, sizeof buffer)) != 0) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    outcome.err.append(buffer, static_cast<std::size_t>(n));
  }
  close(errPipe[0]);
  int wstatus = 0;
  while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(wstatus)) outcome.status = WEXITSTATUS(wstatus);
  if (WIFSIGNALED(wstatus)) outcome.signal = WTERMSIG(wstatus);
  return outcome;
}

struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

class OutputFailure : public UploadFixture {
 protected:
  void SetUp() override {
    file("a.txt", "a");
    file("b.txt", "b");
  }

  Outcome runTo(int out, bool sigpipeIgnored, const std::vector<std::string>& arguments) {
    Outcome o = runWithStdout(out, sigpipeIgnored, arguments, settingsFor(server.baseUrl(), server.caFile()),
                              dir.path());
    EXPECT_EQ(o.err.find(key), std::string::npos) << o.err;
    return o;
  }
};

// /dev/full accepts the open and fails every write, like a full disk.
TEST_F(OutputFailure, FullDiskStopsTheRunBeforeTheFirstUpload) {
  Fd full{open("/dev/full", O_WRONLY | O_CLOEXEC)};
  if (full.fd < 0) GTEST_SKIP() << "no /dev/full";
  for (bool ignored : {false, true}) {
    Outcome o = runTo(full.fd, ignored, {"a.txt", "b.txt"});
    EXPECT_EQ(o.status, 2) << "signal " << o.signal;
    EXPECT_EQ(o.err, "lomars: cannot write to standard output: No space left on device\n");
  }
  EXPECT_EQ(server.connections(), 0) << "the \"Uploading\" line failed, so nothing may be sent";
  EXPECT_TRUE(server.objectNames().empty());
}

// A reader that went away: the write fails with EPIPE whether or not the caller left SIGPIPE ignored,
// and the tool reports it instead of dying silently.
TEST_F(OutputFailure, ClosedPipeStopsTheRunBeforeTheFirstUpload) {
  for (bool ignored : {false, true}) {
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    close(ends[0]);
    Fd writeEnd{ends[1]};
    Outcome o = runTo(writeEnd.fd, ignored, {"a.txt", "b.txt"});
    EXPECT_EQ(o.status, 2) << "SIGPIPE ignored: " << ignored << ", signal " << o.signal;
    EXPECT_EQ(o.err, "lomars: cannot write to standard output: Broken pipe\n");
  }
  EXPECT_EQ(server.connections(), 0);
  EXPECT_TRUE(server.objectNames().empty());
}

// Whatever the run was printing, the failure is the same one line and status 2.
TEST_F(OutputFailure, EveryKindOfRunReportsItOnce) {
  Fd full{open("/dev/full", O_WRONLY | O_CLOEXEC)};
  if (full.fd < 0) GTEST_SKIP() << "no /dev/full";
  for (const auto& args : std::vector<std::vector<std::string>>{{"--help"}, {"--version"}, {}, {"-v"}, {"-x"}}) {
    Outcome o = runTo(full.fd, true, args);
    EXPECT_EQ(o.status, 2) << ::testing::PrintToString(args);
    EXPECT_EQ(o.err, "lomars: cannot write to standard output: No space left on device\n")
        << ::testing::PrintToString(args);
  }
}

// Standard output on a pipe whose write end is non-blocking, as some CI runners and node parents leave
// it, with a reader that is slow to start: the tool waits for room instead of failing, and every line
// arrives whole, in order.
class NonBlockingOutput : public UploadFixture {
 protected:
  NonBlockingOutput() : UploadFixture(plainHttp()) {}
  static testing::ServerOptions plainHttp() {
    testing::ServerOptions options;
    options.tls = false;  // 5,000 requests: no TLS needed to show the point
    return options;
  }
};

TEST_F(NonBlockingOutput, EveryLineArrivesWhenTheReaderIsLate) {
  // A Windows command line holds at most 32767 characters: 2000 paths fit, and still fill the pipe
  // many times over.
  const int count = testing::toolIsWindows() ? 2000 : 5000;
  std::vector<std::string> paths;
  std::string expected;
  for (int i = 0; i < count; ++i) {
    paths.push_back(std::to_string(i) + ".txt");
    file(paths.back(), "x");
    expected += "Uploading " + paths.back() + "\n";
  }
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  Fd readEnd{ends[0]}, writeEnd{ends[1]};
  ASSERT_GE(fcntl(writeEnd.fd, F_SETPIPE_SZ, 4096), 0);  // one page
  ASSERT_EQ(fcntl(writeEnd.fd, F_SETFL, fcntl(writeEnd.fd, F_GETFL) | O_NONBLOCK), 0);

  // The reader starts once the pipe is full (or the tool has given up), and a little later still.
  std::string out;
  std::thread reader([&] {
    for (int waited = 0; waited < 3000; ++waited) {
      int queued = 0;
      if (ioctl(readEnd.fd, FIONREAD, &queued) != 0 || queued >= 4096 - 64) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    char buffer[4096];
    ssize_t n;
    while ((n = read(readEnd.fd, buffer, sizeof buffer)) != 0) {
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) break;
      out.append(buffer, static_cast<std::size_t>(n));
    }
  });
  Outcome o = runWithStdout(writeEnd.fd, true, paths, settingsFor(server.baseUrl(), server.caFile()), dir.path());
  close(writeEnd.fd);
  writeEnd.fd = -1;
  reader.join();
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(out, expected + "Positional arguments: " + listText(paths) + "\nDone\n");
  EXPECT_EQ(server.objectNames().size(), static_cast<std::size_t>(count));
}

}  // namespace
}  // namespace lomars
