#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "platform/interrupts.h"

namespace lomars {

class ProgressDisplay;

// Ctrl-C or kill (SIGINT and SIGTERM; Ctrl-C, Ctrl-Break or a closed console on Windows) while a path
// is being sent: the progress line is wiped, one line on standard error names the path and says
// whether its body had gone out whole (then the service may have stored it), and the process ends as
// the request would have ended it, so that a shell or xargs sees an interrupted run. When no path is
// in flight, nothing is said.
//
// The requests are taken by the platform's InterruptWatch in a thread of its own: the line is written
// from an ordinary thread, never from a handler that could run in the middle of anything. While a body
// is still going out, the sending thread settles it at its next report (or its next request's start
// or end), so that what the line says is what had been written when the process ended.
//
// Make one before the process starts any other thread (see InterruptWatch).
class Interruptions {
 public:
  Interruptions();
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
  void interrupted(int request);
  // With mutex_ held: the line, if a path is in flight, then the end by `request`.
  [[noreturn]] void reportAndDie(int request);

  std::mutex mutex_;   // held by the watcher from the signal until the process ends: no more draws
  std::optional<std::string> path_;
  bool bodyWhole_ = false;
  ProgressDisplay* display_ = nullptr;
  std::optional<int> pending_;   // a request taken while a body was going out, for the sender to settle
  platform::InterruptWatch watch_;   // last: it calls interrupted() until it is gone
};

}  // namespace lomars
