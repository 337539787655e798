#pragma once

#include <functional>
#include <string>
#include <thread>

namespace lomars::testing {

// Runs `change` on a thread of its own as soon as the file is next read (inotify's IN_ACCESS), so
// that it lands while a reader is part way through the file; gives up after 10 s.
class ChangeOnNextRead {
 public:
  ChangeOnNextRead(const std::string& path, std::function<void()> change);   // throws if not watchable
  ~ChangeOnNextRead();
  ChangeOnNextRead(const ChangeOnNextRead&) = delete;
  ChangeOnNextRead& operator=(const ChangeOnNextRead&) = delete;

  // Waits for the change; false when the file was not read in time.
  bool wait();

 private:
  int watch_ = -1;
  bool changed_ = false;
  std::thread thread_;
};

}  // namespace lomars::testing
