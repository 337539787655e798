#include "cli/progress_display.h"

#include <cstdio>

namespace lomars {

namespace {

constexpr auto delay = std::chrono::milliseconds(500);
constexpr auto redrawInterval = std::chrono::milliseconds(100);
constexpr std::size_t pathWidth = 40;

std::string bytesText(double bytes) {
  const char* units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
  int unit = 0;
  while (bytes >= 1024 && unit < 4) {
    bytes /= 1024;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", bytes, units[unit]);
  return text;
}

}  // namespace

std::string ProgressDisplay::lineText(const std::string& path, std::uint64_t sent, std::uint64_t total,
                                      double seconds) {
  std::string shown = path.size() > pathWidth ? "..." + path.substr(path.size() - (pathWidth - 3)) : path;
  int percent = total ? static_cast<int>(100.0 * static_cast<double>(sent) / static_cast<double>(total)) : 100;
  double rate = seconds > 0 ? static_cast<double>(sent) / seconds : 0;
  return shown + "  " + bytesText(static_cast<double>(sent)) + " / " + bytesText(static_cast<double>(total)) +
         " (" + std::to_string(percent) + "%)  " + bytesText(rate) + "/s";
}

void ProgressDisplay::start(const std::string& path) {
  path_ = path;
  started_ = Clock::now();
  drawn_ = {};
  visible_ = false;
}

void ProgressDisplay::update(std::uint64_t sent, std::uint64_t total) {
  Clock::time_point now = Clock::now();
  if (now - started_ < delay || now - drawn_ < redrawInterval) return;
  drawn_ = now;
  visible_ = true;
  double seconds = std::chrono::duration<double>(now - started_).count();
  std::string line = "\r";
  line += lineText(path_, sent, total, seconds);
  line += "\x1b[K";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void ProgressDisplay::finish() {
  if (!visible_) return;
  std::fputs("\r\x1b[K", stderr);
  std::fflush(stderr);
  visible_ = false;
}

}  // namespace lomars
