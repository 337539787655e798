#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "cli/progress_sink.h"

namespace lomars {

// A one-line progress display on standard error for uploads that take a while: the path, bytes sent of
// the total and the rate. It appears only after a request has run for half a second, redraws at most
// ten times a second, and is wiped when the upload ends, so short uploads and standard output are never
// touched. It never wraps: it is fitted to the terminal's width at every redraw, so one "\r" and one
// erase reach all of it. Meant for a terminal; the caller decides whether there is one.
class ProgressDisplay : public ProgressSink {
 public:
  using Clock = std::chrono::steady_clock;

  // Wipes the line of the last request, if it is still there.
  void begin(const std::string& path) override;
  // The next report on the current request's body. A request that starts after end(), or a body that
  // starts over, counts its rate afresh.
  void progress(std::uint64_t sent, std::uint64_t total) override;
  void end() override;  // wipes the line if one was drawn; the request is over

  // The text of the line, at most `columns` columns wide, without control characters (the path's
  // are escaped). A path too long is shortened in its middle, on character boundaries, down to ten
  // columns; where that isn't enough the rate is left out first, then the amounts, and the percentage
  // stays. A total is never shown as reached (100%, or an amount that reads as the total) before it is.
  static std::string lineText(const std::string& path, std::uint64_t sent, std::uint64_t total,
                              double seconds, std::size_t columns);

 private:
  std::string path_;
  std::optional<Clock::time_point> started_;  // the current request's first report
  std::uint64_t sent_ = 0;                    // its last report
  Clock::time_point drawn_{};
  std::uint64_t drawnSent_ = 0;               // what the last draw showed as sent
  bool visible_ = false;
};

}  // namespace lomars
