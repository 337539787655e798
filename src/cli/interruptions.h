#pragma once

#include <signal.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace lomars {

class ProgressDisplay;

// SIGINT and SIGTERM (Ctrl-C, kill) while a path is being sent: the progress line is wiped, one line
// on standard error names the path and says whether its body had gone out whole (then the service may
// have stored it), and the process ends by that same signal, so that a shell or xargs sees an
// interrupted run. When no path is in flight, the signal has its default effect and nothing is said.
//
// The signals are blocked in every thread and taken by one thread of this class's own, which waits
// for them with sigwaitinfo: the line is written and the signal raised again from an ordinary thread,
// never from a handler that could run in the middle of anything. While a body is still going out, the
// sending thread settles it at its next report (or its next request's start or end), so that what
// the line says is what had been written when the process ended. A signal the process was started
// with ignored (as `nohup` and background jobs of a script do) stays ignored.
//
// Make one before the process starts any other thread: it blocks the signals in the thread that makes
// it, which every thread started later inherits. Its own thread blocks every signal, so it takes none
// meant for another (the read leases' SIGIO).
class Interruptions {
 public:
  Interruptions();
  ~Interruptions();   // gives the signals back their default effect
  Interruptions(const Interruptions&) = delete;
  Interruptions& operator=(const Interruptions&) = delete;

  // A request for `path` starts, its progress shown on `display` (none: null); the line of a request
  // still in flight is wiped first. Its body counts as not yet sent, as for the update after a
  // refused upload, which sends it again.
  void begin(const std::string& path, ProgressDisplay* display);
  // How far the body has gone out (bytes written to the connection), and the progress line redrawn.
  // A body that went out whole once stays so, even when it is sent again.
  void progress(std::uint64_t sent, std::uint64_t total);
  // The request is over, whatever its end: the progress line is wiped, and no path is in flight.
  void end();

  // The line for a signal taken while `path` was in flight.
  static std::string message(const std::string& path, bool bodyWhole);

 private:
  void watch();
  // With mutex_ held: the line, if a path is in flight, then the end by signal `number`.
  [[noreturn]] void reportAndDie(int number);

  std::mutex mutex_;   // held by the watcher from the signal until the process ends: no more draws
  std::optional<std::string> path_;
  bool bodyWhole_ = false;
  ProgressDisplay* display_ = nullptr;
  int pending_ = 0;   // a signal taken while a body was going out, for the sending thread to settle
  sigset_t watched_{};
  sigset_t before_{};   // the creating thread's signal mask before
  std::atomic<bool> stopping_{false};
  std::thread watcher_;
};

}  // namespace lomars
