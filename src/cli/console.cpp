#include "cli/console.h"

#include <cstdio>

namespace lomars {

void printLine(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

bool outputIntact() { return std::fflush(stdout) == 0 && !std::ferror(stdout); }

std::string listText(const std::vector<std::string>& items) {
  std::string text = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += ", ";
    text += items[i];
  }
  return text + "]";
}

}  // namespace lomars
