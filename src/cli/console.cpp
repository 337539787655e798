/*
 * Builds each output line in memory, line feed included, before a single writeWhole call, and
 * turns any failure text that returns into OutputError; also formats lists for display.
 */
#include "cli/console.h"

#include "errors.h"
#include "platform/output.h"

namespace lomars {

void printLine(std::string_view text) {
  std::string line;
  line.reserve(text.size() + 1);
  line.append(text);
  line += '\n';
  std::string failure = platform::writeWhole(platform::Stream::output, line);
  if (!failure.empty()) throw OutputError("cannot write to standard output: " + failure);
}

// An empty list gives "[]".
std::string listText(const std::vector<std::string>& items) {
  std::string text = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += ", ";
    text += items[i];
  }
  return text + "]";
}

}  // namespace lomars
