#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace lomars {

// A one-line progress display on standard error for uploads that take a while: the path, bytes sent of
// the total and the rate. It appears only after the upload has run for half a second, redraws at most
// ten times a second, and is wiped when the upload ends, so short uploads and standard output are never
// touched. Meant for a terminal; the caller decides whether there is one.
class ProgressDisplay {
 public:
  using Clock = std::chrono::steady_clock;

  void start(const std::string& path);
  void update(std::uint64_t sent, std::uint64_t total);
  void finish();  // wipes the line if one was drawn

  // The text of the line, without control characters.
  static std::string lineText(const std::string& path, std::uint64_t sent, std::uint64_t total,
                              double seconds);

 private:
  std::string path_;
  Clock::time_point started_{};
  Clock::time_point drawn_{};
  bool visible_ = false;
};

}  // namespace lomars
