#include "platform/terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cwchar>

#include "platform/posix/descriptor.h"

namespace lomars::platform {

bool isTerminal(Stream stream) { return ::isatty(descriptorOf(stream)) == 1; }

std::size_t terminalColumns(Stream stream) {
  winsize size{};
  if (::ioctl(descriptorOf(stream), TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

// As the locale's character set says: main() takes LC_CTYPE from the environment for it.
int characterColumns(char32_t code) { return ::wcwidth(static_cast<wchar_t>(code)); }

}  // namespace lomars::platform
