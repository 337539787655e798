#include "cli/console.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "errors.h"

namespace lomars {

void printLine(std::string_view text) {
  errno = 0;
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    int error = errno;
    throw OutputError(std::string("cannot write to standard output: ") +
                      (error ? std::strerror(error) : "unknown error"));
  }
}

std::string listText(const std::vector<std::string>& items) {
  std::string text = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += ", ";
    text += items[i];
  }
  return text + "]";
}

}  // namespace lomars
