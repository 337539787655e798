#include "platform/read_lease.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <future>
#include <system_error>

#include "platform/linux/filesystem_type.h"

namespace lomars::platform {

namespace {

sigset_t onlySigio() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGIO);
  return set;
}

}  // namespace

ReadLeases::ReadLeases() {
  sigset_t sigio = onlySigio();
  if (pthread_sigmask(SIG_BLOCK, &sigio, nullptr) != 0) return;
  std::promise<pid_t> started;
  std::future<pid_t> id = started.get_future();
  try {
    watcher_ = std::thread([this, &started] {
      started.set_value(::gettid());
      watch();
    });
  } catch (const std::system_error&) {
    return;   // no thread to give leases up: none is taken
  }
  watcherId_ = id.get();
}

ReadLeases::~ReadLeases() {
  if (!watcher_.joinable()) return;
  stopping_ = true;
  pthread_kill(watcher_.native_handle(), SIGIO);
  watcher_.join();
}

void ReadLeases::watch() {
  sigset_t sigio = onlySigio();
  while (!stopping_) {
    siginfo_t info{};
    if (sigwaitinfo(&sigio, &info) < 0 || stopping_) continue;
    // Signals of a kind coalesce, so one may stand for several broken leases: every lease that a
    // writer is waiting for is given up, whichever file the signal named.
    std::lock_guard<std::mutex> lock(mutex_);
    for (NativeFile fd : leased_)
      if (::fcntl(fd, F_GETLEASE) == F_UNLCK) ::fcntl(fd, F_SETLEASE, F_UNLCK);
  }
}

bool ReadLeases::take(NativeFile fd) {
  if (!watcher_.joinable()) return false;
  struct statfs filesystem {};
  if (::fstatfs(fd, &filesystem) != 0 || !leaseSeesEveryWriter(filesystem.f_type)) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  if (::fcntl(fd, F_SETLEASE, F_RDLCK) != 0) return false;
  // The kernel sends the break to the whole process; sent to the watcher itself, it can't be taken
  // by a thread that doesn't block SIGIO, whatever threads the process has. Until then, the block
  // that every thread inherited keeps it for the watcher all the same.
  f_owner_ex owner{F_OWNER_TID, static_cast<pid_t>(watcherId_.load())};
  if (::fcntl(fd, F_SETOWN_EX, &owner) != 0) {
    ::fcntl(fd, F_SETLEASE, F_UNLCK);
    return false;
  }
  leased_.push_back(fd);
  return true;
}

void ReadLeases::release(NativeFile fd) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = std::find(leased_.begin(), leased_.end(), fd);
  if (found == leased_.end()) return;
  leased_.erase(found);
  ::fcntl(fd, F_SETLEASE, F_UNLCK);
}

bool ReadLeases::held(NativeFile fd) { return ::fcntl(fd, F_GETLEASE) == F_RDLCK; }

}  // namespace lomars::platform
