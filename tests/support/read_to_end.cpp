/*
 * Drains two descriptors at once with poll, closing each as it ends, and fires a callback if a
 * deadline passes first. An ended slot has its descriptor set to -1, which poll skips, and the
 * loop runs until no slot is left.
 */
#include "support/read_to_end.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace lomars::testing {

bool readToEnd(int first, int second, std::string& firstOut, std::string& secondOut,
               std::optional<std::chrono::steady_clock::time_point> deadline,
               const std::function<void()>& atDeadline) {
  pollfd fds[2] = {{first, POLLIN, 0}, {second, POLLIN, 0}};
  std::string* sinks[2] = {&firstOut, &secondOut};
  int open = 2;
  bool passed = false;
  char buffer[65536];
  while (open > 0) {
    // Without a deadline, or once it has passed, poll waits for as long as it takes, so the
    // callback has to bring both inputs to an end.
    int timeout = -1;
    if (deadline && !passed) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        passed = true;
        if (atDeadline) atDeadline();
      } else {
        timeout = static_cast<int>(std::max<long>(left.count(), 1));
      }
    }
    if (poll(fds, 2, timeout) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // A hangup can arrive with data still queued, so it leads to a read, not straight to a
      // close.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      // A terminal's master side reports the end (every slave closed) as EIO rather than 0.
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  // Finds something to close only when poll failed and broke the loop.
  for (pollfd& fd : fds)
    if (fd.fd >= 0) close(fd.fd);
  return passed;
}

}  // namespace lomars::testing
