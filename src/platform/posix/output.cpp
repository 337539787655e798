#include "platform/output.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/posix/descriptor.h"

namespace lomars::platform {

std::string writeWhole(Stream stream, std::string_view bytes) {
  int fd = descriptorOf(stream);
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n >= 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return std::strerror(errno);
    // A descriptor left non-blocking by whoever started the tool (a CI runner, a node parent): the
    // reader is only slow, so wait until it has made room.
    pollfd writable{fd, POLLOUT, 0};
    if (::poll(&writable, 1, -1) < 0 && errno != EINTR) return std::strerror(errno);
  }
  return {};
}

}  // namespace lomars::platform
