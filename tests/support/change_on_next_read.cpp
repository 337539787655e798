#include "support/change_on_next_read.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <stdexcept>
#include <utility>

namespace lomars::testing {

ChangeOnNextRead::ChangeOnNextRead(const std::string& path, std::function<void()> change)
    : watch_(::inotify_init1(IN_CLOEXEC)) {
  if (watch_ < 0 || ::inotify_add_watch(watch_, path.c_str(), IN_ACCESS) < 0) {
    if (watch_ >= 0) ::close(watch_);
    throw std::runtime_error("cannot watch " + path);
  }
  thread_ = std::thread([this, change = std::move(change)] {
    pollfd ready{watch_, POLLIN, 0};
    if (::poll(&ready, 1, 10000) != 1) return;
    change();
    changed_ = true;
  });
}

ChangeOnNextRead::~ChangeOnNextRead() {
  wait();
  ::close(watch_);
}

bool ChangeOnNextRead::wait() {
  if (thread_.joinable()) thread_.join();
  return changed_;
}

}  // namespace lomars::testing
