#include "platform/read_lease.h"

#include <windows.h>

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/windows/handle.h"

namespace lomars::platform {

// The file's guards, each a handle of its own: the file open for reading, sharing it with readers
// (and with a rename or removal, which leave the content alone) but with no writer.
struct ReadLeases::State {
  std::mutex mutex;
  std::vector<std::pair<NativeFile, HANDLE>> guards;
};

ReadLeases::ReadLeases() : state_(std::make_unique<State>()) {}

ReadLeases::~ReadLeases() {
  for (auto& [file, guard] : state_->guards) ::CloseHandle(guard);
}

// A handle that shares no writing can be had only while no handle writes to the file, and none that
// writes can be had while it is open: from here on, the file is the one being read. A writer that
// holds the file now (ERROR_SHARING_VIOLATION) leaves it unguarded, to be read a second time.
bool ReadLeases::take(NativeFile file) {
  HANDLE guard = ::ReOpenFile(handleOf(file), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, 0);
  if (guard == INVALID_HANDLE_VALUE) return false;
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->guards.emplace_back(file, guard);
  return true;
}

void ReadLeases::release(NativeFile file) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  auto found = std::find_if(state_->guards.begin(), state_->guards.end(),
                            [file](const auto& guarded) { return guarded.first == file; });
  if (found == state_->guards.end()) return;
  ::CloseHandle(found->second);
  state_->guards.erase(found);
}

// Nothing takes the guard away: held from take to release.
bool ReadLeases::held(NativeFile file) const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return std::any_of(state_->guards.begin(), state_->guards.end(),
                     [file](const auto& guarded) { return guarded.first == file; });
}

}  // namespace lomars::platform
