#include "cli/progress_display.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/output.h"
#include "platform/terminal.h"
#include "text/shown_text.h"
#include "text/text_decoding.h"

namespace lomars {

namespace {

constexpr auto delay = std::chrono::milliseconds(500);
constexpr auto redrawInterval = std::chrono::milliseconds(100);
// A path is shortened down to this many columns before anything else is left out.
constexpr std::size_t shortestPath = 10;
const char* const units[] = {"B", "KiB", "MiB", "GiB", "TiB"};

enum class Rounding { down, up };

// An amount of bytes to one decimal of its unit, in integers: a sent amount is rounded down and a total
// up, so that no amount short of its total ever reads as the total.
std::string amountText(std::uint64_t bytes, Rounding rounding) {
  int unit = 0;
  std::uint64_t size = 1;
  while (unit < 4 && bytes / 1024 >= size) {
    size *= 1024;
    ++unit;
  }
  if (unit == 0) return std::to_string(bytes) + " B";
  std::uint64_t whole = bytes / size, rest = bytes % size;
  std::uint64_t tenths = rest * 10 / size;  // rest < size <= 2^40: no overflow
  if (rounding == Rounding::up && tenths * size < rest * 10) ++tenths;
  if (tenths == 10) {
    ++whole;
    tenths = 0;
  }
  return std::to_string(whole) + "." + std::to_string(tenths) + " " + units[unit];
}

std::string rateText(double bytesPerSecond) {
  int unit = 0;
  while (bytesPerSecond >= 1024 && unit < 4) {
    bytesPerSecond /= 1024;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s/s" : "%.1f %s/s", bytesPerSecond, units[unit]);
  return text;
}

// One character of UTF-8 text and the columns a terminal gives it: as the locale's character set says
// (a CJK character takes two), and one where it doesn't know.
struct Character {
  std::string_view bytes;
  std::size_t columns;
};

std::size_t columnsOf(std::string_view bytes) {
  if (bytes.size() == 1) return 1;
  int width = platform::characterColumns(codePointOf(bytes));
  return width < 0 ? 1 : static_cast<std::size_t>(width);
}

// `text` is well-formed UTF-8 (escapedControls makes it so).
std::vector<Character> charactersOf(std::string_view text) {
  std::vector<Character> characters;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t length = std::max<std::size_t>(1, utf8SequenceLength(text, i));
    std::string_view bytes = text.substr(i, length);
    characters.push_back({bytes, columnsOf(bytes)});
    i += length;
  }
  return characters;
}

std::size_t columnsOf(const std::vector<Character>& characters) {
  std::size_t columns = 0;
  for (const Character& c : characters) columns += c.columns;
  return columns;
}

// The path in at most `columns` columns (at least 3): whole, or its start and its end around "...".
std::string shortened(const std::vector<Character>& path, std::size_t columns) {
  std::string whole;
  for (const Character& c : path) whole += c.bytes;
  if (columnsOf(path) <= columns) return whole;
  std::size_t room = columns - 3;
  std::size_t headRoom = room / 2, tailRoom = room - headRoom;  // the end, the file's name, gets more
  std::string head, tail;
  std::size_t first = 0, used = 0;
  for (; first < path.size() && used + path[first].columns <= headRoom; ++first) {
    used += path[first].columns;
    head += path[first].bytes;
  }
  std::size_t last = path.size();
  used = 0;
  while (last > first && used + path[last - 1].columns <= tailRoom) {
    --last;
    used += path[last].columns;
  }
  for (std::size_t k = last; k < path.size(); ++k) tail += path[k].bytes;
  return head + "..." + tail;
}

std::size_t terminalColumns() {
  std::size_t columns = platform::terminalColumns(platform::Stream::error);
  return columns == 0 ? 80 : columns;
}

}  // namespace

std::string ProgressDisplay::lineText(const std::string& path, std::uint64_t sent, std::uint64_t total,
                                      double seconds, std::size_t columns) {
  int percent = 100;
  if (sent < total)
    percent = std::min(99, static_cast<int>(100.0 * static_cast<double>(sent) / static_cast<double>(total)));
  std::string share = "(";
  share += std::to_string(percent);
  share += "%)";
  // A whole body reads as its total, to the same figure: rounded down on its own, a sent amount that
  // is the total could read as less than it ("80.0 MiB / 80.1 MiB (100%)").
  const std::string totalText = amountText(total, Rounding::up);
  const std::string sentText = sent >= total ? totalText : amountText(sent, Rounding::down);
  std::string amounts = sentText + " / " + totalText + " " + share;
  double rate = seconds > 0 ? static_cast<double>(sent) / seconds : 0;

  // What follows the path, the most complete first: the rate is the first to go, then the amounts.
  const std::string escapedPath = escapedControls(path);
  std::vector<Character> shownPath = charactersOf(escapedPath);
  std::size_t pathColumns = columnsOf(shownPath);
  struct Layout {
    std::string rest;
    std::size_t shortestPath;
  };
  for (const Layout& layout : {Layout{amounts + "  " + rateText(rate), shortestPath}, Layout{amounts, shortestPath},
                               Layout{share, 3}}) {
    std::size_t restColumns = layout.rest.size() + 2;  // ASCII, after two spaces
    if (restColumns > columns) continue;
    std::size_t room = columns - restColumns;
    if (room >= pathColumns || room >= layout.shortestPath)
      return shortened(shownPath, room) + "  " + layout.rest;
  }
  return share.size() <= columns ? share : "";
}

void ProgressDisplay::begin(const std::string& path) {
  end();
  path_ = path;
  started_.reset();
  sent_ = 0;
  drawnSent_ = 0;
  drawn_ = {};
  visible_ = false;
}

void ProgressDisplay::progress(std::uint64_t sent, std::uint64_t total) {
  Clock::time_point now = Clock::now();
  // Each request is a transfer of its own, with its own rate: the update after a refusal, and a body
  // sent again after a redirect or on a fresh connection, which starts over from nothing.
  if (!started_ || sent < sent_) {
    started_ = now;
    drawnSent_ = 0;
  }
  sent_ = sent;
  // The draw that shows the body whole is not held back for the interval: the line may stand for a
  // while after it, as the answer is awaited.
  bool reachesTotal = visible_ && sent >= total && drawnSent_ < total;
  if ((!visible_ && now - *started_ < delay) || (now - drawn_ < redrawInterval && !reachesTotal)) return;
  drawnSent_ = sent;
  drawn_ = now;
  visible_ = true;
  double seconds = std::chrono::duration<double>(now - *started_).count();
  // The last column is left alone: terminals differ on whether a character there wraps the line.
  std::string line = "\r";
  line += lineText(path_, sent, total, seconds, terminalColumns() - 1);
  line += "\x1b[K";
  platform::writeWhole(platform::Stream::error, line);  // a progress line that can't be drawn is no reason to stop
}

void ProgressDisplay::end() {
  started_.reset();
  sent_ = 0;
  if (!visible_) return;
  platform::writeWhole(platform::Stream::error, "\r\x1b[K");
  visible_ = false;
}

}  // namespace lomars
