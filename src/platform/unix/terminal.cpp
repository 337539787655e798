/*
 * Tells whether a stream is a terminal and how many columns it has, with 0 when the ioctl fails.
 */
#include "platform/terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/unix/descriptor.h"

namespace lomars::platform {

bool isTerminal(Stream stream) { return ::isatty(descriptorOf(stream)) == 1; }

std::size_t terminalColumns(Stream stream) {
  winsize size{};
  if (::ioctl(descriptorOf(stream), TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

}  // namespace lomars::platform
