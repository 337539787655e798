#include "platform/read_lease.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/linux/filesystem_type.h"
#include "platform/posix/signal_thread.h"

namespace lomars::platform {

namespace {

sigset_t onlySigio() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGIO);
  return set;
}

}  // namespace

struct ReadLeases::State {
  std::mutex mutex;
  std::vector<NativeFile> leased;   // the descriptors with a lease, for the watcher to look through
  std::atomic<long> watcherId{0};   // the watching thread's id in the kernel
  // Last: its handler looks through the members above until it is gone. SIGIO stays blocked after it,
  // as its default effect would end the process.
  std::optional<SignalThread> watcher;

  // Signals of a kind coalesce, so one may stand for several broken leases: every lease that a writer
  // is waiting for is given up, whichever file the signal named.
  void giveUpBroken() {
    std::lock_guard<std::mutex> lock(mutex);
    for (NativeFile fd : leased)
      if (::fcntl(fd, F_GETLEASE) == F_UNLCK) ::fcntl(fd, F_SETLEASE, F_UNLCK);
  }
};

ReadLeases::ReadLeases() : state_(std::make_unique<State>()) {
  State& state = *state_;
  std::promise<pid_t> started;
  std::future<pid_t> id = started.get_future();
  state.watcher.emplace(
      onlySigio(), [&state](int) { state.giveUpBroken(); }, SignalThread::AtEnd::keepBlocked,
      [&started] { started.set_value(::gettid()); });
  // No thread to give leases up: none is taken.
  if (state.watcher->running()) state.watcherId = id.get();
}

ReadLeases::~ReadLeases() = default;

bool ReadLeases::take(NativeFile fd) {
  State& state = *state_;
  if (!state.watcher->running()) return false;
  struct statfs filesystem {};
  if (::fstatfs(fd, &filesystem) != 0 || !leaseSeesEveryWriter(filesystem.f_type)) return false;
  std::lock_guard<std::mutex> lock(state.mutex);
  if (::fcntl(fd, F_SETLEASE, F_RDLCK) != 0) return false;
  // The kernel sends the break to the whole process; sent to the watcher itself, it can't be taken
  // by a thread that doesn't block SIGIO, whatever threads the process has. Until then, the block
  // that every thread inherited keeps it for the watcher all the same.
  f_owner_ex owner{F_OWNER_TID, static_cast<pid_t>(state.watcherId.load())};
  if (::fcntl(fd, F_SETOWN_EX, &owner) != 0) {
    ::fcntl(fd, F_SETLEASE, F_UNLCK);
    return false;
  }
  state.leased.push_back(fd);
  return true;
}

void ReadLeases::release(NativeFile fd) {
  State& state = *state_;
  std::lock_guard<std::mutex> lock(state.mutex);
  auto found = std::find(state.leased.begin(), state.leased.end(), fd);
  if (found == state.leased.end()) return;
  state.leased.erase(found);
  ::fcntl(fd, F_SETLEASE, F_UNLCK);
}

bool ReadLeases::held(NativeFile fd) const { return ::fcntl(fd, F_GETLEASE) == F_RDLCK; }

}  // namespace lomars::platform
