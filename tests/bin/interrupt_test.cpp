// Ctrl-C or kill during an upload: the run says which path was in flight and whether the service may
// have stored it, wipes the progress line, and ends by the signal it got, as a shell expects.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <memory>
#include <regex>
#include <thread>

#include "support/tool_system.h"
#include "support/upload_fixture.h"

namespace lomars {
namespace {

// What the server has seen, shared with its threads.
struct Seen {
  std::atomic<int> heads{0};         // request heads received
  std::atomic<int> bodies{0};        // bodies read whole, their answer held back for a while
  std::atomic<bool> holdAnswers{false};
};

testing::ServerOptions slowReader(const std::shared_ptr<Seen>& seen) {
  testing::ServerOptions options;
  // 6 s for the large file, long enough to be cut short: the sockets' buffers take up to some 10 MiB
  // more than the server has read.
  options.bodyBytesPerSecond = 4u << 20;
  options.bodyLimit = 0;
  options.closeAfterHead = [seen](const testing::RecordedRequest&) {
    ++seen->heads;
    return false;
  };
  return options;
}

class Interrupted : public testing::UploadFixture {
 protected:
  Interrupted() : Interrupted(std::make_shared<Seen>()) {}
  explicit Interrupted(std::shared_ptr<Seen> s) : UploadFixture(slowReader(s)), seen(std::move(s)) {
    file("large.bin", std::string(24u << 20, 'x'));
    file("mid.bin", std::string(16u << 20, 'm'));
    file("a.txt", "a");
    // A body read whole gets its answer only after a while, in which the tool is interrupted.
    server.setScript([held = seen](const testing::RecordedRequest&) -> std::optional<testing::Answer> {
      ++held->bodies;
      for (int i = 0; i < 30 && held->holdAnswers; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      return std::nullopt;
    });
  }

  testing::ToolResult runSignalled(const std::vector<std::string>& args, const std::function<bool()>& ready,
                                   int signal, unsigned short columns = 0) {
    auto r = testing::runToolSignalled(args, settingsFor(server.baseUrl(), server.caFile()), dir.path(), ready,
                                       signal, columns);
    EXPECT_EQ(r.err.find(key), std::string::npos) << "the key leaked to stderr";
    return r;
  }

  std::shared_ptr<Seen> seen;
};

// The signals a test sends: wine ends a Windows program at SIGTERM with no handler run.
std::vector<int> interruptions() {
  if (testing::toolIsWindows()) return {SIGINT};
  return {SIGINT, SIGTERM};
}

// Whether the run ended as one interrupted by `signal` ends: by that signal, or for the Windows tool
// (SIGINT reaches it as Ctrl-C) with Windows' status for it, STATUS_CONTROL_C_EXIT, of which the
// parent sees the low 8 bits.
::testing::AssertionResult endedBy(const testing::ToolResult& r, int signal) {
  const bool ended = testing::toolIsWindows() ? r.signal == 0 && r.status == (0xC000013A & 0xff)
                                              : r.signal == signal && r.status == -1;
  if (ended) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "status " << r.status << ", signal " << r.signal << "\n" << r.out << r.err;
}

std::string notStored(const std::string& path) {
  return "lomars: interrupted while sending " + path + ", before its whole body went out; it was not stored\n";
}

TEST_F(Interrupted, MidBodyNothingIsStoredAndTheRunEndsByTheSignal) {
  for (int signal : interruptions()) {
    seen->heads = 0;
    auto r = runSignalled({"large.bin", "a.txt"}, [&] { return seen->heads > 0; }, signal);
    EXPECT_TRUE(endedBy(r, signal)) << strsignal(signal);
    EXPECT_EQ(r.out, "Uploading large.bin\n");
    EXPECT_EQ(r.err, notStored("large.bin")) << strsignal(signal);
  }
  EXPECT_EQ(server.objectNames(), std::vector<std::string>{});
}

// The body went out whole: the service may have stored it, and the line says so.
TEST_F(Interrupted, AfterTheWholeBodyItMayHaveBeenStored) {
  seen->holdAnswers = true;
  for (int signal : interruptions()) {
    seen->bodies = 0;
    auto r = runSignalled({"a.txt", "large.bin"}, [&] { return seen->bodies > 0; }, signal);
    EXPECT_TRUE(endedBy(r, signal)) << strsignal(signal);
    EXPECT_EQ(r.out, "Uploading a.txt\n");
    EXPECT_EQ(r.err, "lomars: interrupted after the whole body of a.txt went out; it may have been stored\n");
  }
}

// The update after a "Duplicate" refusal sends the body again: the refused request's whole body
// stored nothing, and the update's, cut short, nothing either. The old object stays.
TEST_F(Interrupted, AnUpdateCutShortStoredNothing) {
  server.putObject("mid.bin", "old");
  auto r = runSignalled({"mid.bin"}, [&] { return seen->heads > 1; }, SIGINT);
  EXPECT_TRUE(endedBy(r, SIGINT));
  EXPECT_EQ(r.out, "Uploading mid.bin\nFile exists, updating mid.bin instead\n");
  EXPECT_EQ(r.err, notStored("mid.bin"));
  EXPECT_EQ(server.object("mid.bin"), "old");
}

// A run started with SIGINT ignored (by nohup, or as a script's background job) goes on ignoring it.
TEST_F(Interrupted, AnIgnoredSignalStaysIgnored) {
  if (testing::toolIsWindows())
    GTEST_SKIP() << "wine takes SIGINT with a handler of its own whatever the parent ignored: the Windows "
                    "program can't tell it was started with SIGINT ignored";
  struct sigaction ignore {}, before{};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(sigaction(SIGINT, &ignore, &before), 0);   // inherited by the tool
  auto r = runSignalled({"mid.bin"}, [&] { return seen->heads > 0; }, SIGINT);
  sigaction(SIGINT, &before, nullptr);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "Uploading mid.bin\nPositional arguments: [mid.bin]\nDone\n");
  EXPECT_EQ(server.object("mid.bin"), std::string(16u << 20, 'm'));
}

// On a terminal, the progress line is wiped before the line is written.
TEST_F(Interrupted, TheProgressLineIsWipedFirst) {
  if (testing::toolIsWindows())
    GTEST_SKIP() << "wine repaints a pseudo-terminal as a console, and ends a Windows program at SIGTERM with "
                    "no handler run";
  std::chrono::steady_clock::time_point headAt{};
  auto ready = [&] {
    if (seen->heads == 0) return false;
    if (headAt == std::chrono::steady_clock::time_point{}) headAt = std::chrono::steady_clock::now();
    // The line shows after half a second.
    return std::chrono::steady_clock::now() - headAt > std::chrono::milliseconds(1500);
  };
  auto r = runSignalled({"large.bin"}, ready, SIGTERM, 80);
  EXPECT_EQ(r.signal, SIGTERM) << r.out << r.err;
  const std::string wipe = "\r\x1b[K", line = notStored("large.bin");
  ASSERT_GE(r.err.size(), wipe.size() + line.size()) << r.err;
  EXPECT_EQ(r.err.substr(r.err.size() - line.size()), line) << r.err;
  std::string drawn = r.err.substr(0, r.err.size() - line.size());
  EXPECT_EQ(drawn.substr(drawn.size() - wipe.size()), wipe) << r.err;
  const std::regex draw("\r(large\\.bin  [^\r\n\x1b]*)\x1b\\[K");
  EXPECT_TRUE(std::regex_search(drawn, draw)) << "no progress line was drawn: " << r.err;
  EXPECT_EQ(std::regex_replace(drawn.substr(0, drawn.size() - wipe.size()), draw, ""), "") << r.err;
}

}  // namespace
}  // namespace lomars
