#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "cli/progress_sink.h"
#include "platform/signals.h"

namespace lomars {

// How a run ends when it is asked to stop (Ctrl-C or kill: SIGINT and SIGTERM; Ctrl-C, Ctrl-Break or a
// closed console on Windows) while a path is being sent: what is shown of the request is wiped, one
// line on standard error names the path and says whether its body had gone out whole (then the
// service may have stored it), and the process ends as the request would have ended it, so that a
// shell or xargs sees an interrupted run. When no path is in flight, nothing is said.
//
// It learns what is in flight as the run's progress sink, and passes every report on to `shown` (the
// progress line, or nothing). The requests are taken by the platform's StopRequestWatch in a thread of
// its own: the line is written from an ordinary thread, never from a handler that could run in the
// middle of anything. While a body is still going out, the sending thread settles it at its next report
// (or its next request's start or end), so that what the line says is what had been written when the
// process ended.
//
// Make one before the process starts any other thread (see StopRequestWatch).
class Interruption : public ProgressSink {
 public:
  explicit Interruption(ProgressSink& shown);
  Interruption(const Interruption&) = delete;
  Interruption& operator=(const Interruption&) = delete;

  void begin(const std::string& path) override;
  // A body that went out whole once stays so, even when it is sent again.
  void progress(std::uint64_t sent, std::uint64_t total) override;
  void end() override;

  // The line for a request to stop taken while `path` was in flight.
  static std::string message(const std::string& path, bool bodyWhole);

 private:
  void requested(int request);
  // With mutex_ held: the line, if a path is in flight, then the end by `request`.
  [[noreturn]] void reportAndDie(int request);

  ProgressSink& shown_;
  std::mutex mutex_;   // held by the watcher from the request until the process ends: no more draws
  std::optional<std::string> path_;
  bool bodyWhole_ = false;
  std::optional<int> pending_;   // a request taken while a body was going out, for the sender to settle
  platform::StopRequestWatch watch_;   // last: it calls requested() until it is gone
};

}  // namespace lomars
