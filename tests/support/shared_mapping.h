#pragma once

#include <cstddef>
#include <string>

namespace lomars::testing {

// A writer that holds a file through a shared writable mapping, as a database or an editor does. Its
// pages are dirtied when it is made (content unchanged), which moves the file's times then; writing
// them again later moves no time stamp at all until the kernel writes them back, so only the file's
// bytes show such a write.
class SharedMapping {
 public:
  explicit SharedMapping(const std::string& path);   // the whole file, which must not be empty; throws
  ~SharedMapping();
  SharedMapping(const SharedMapping&) = delete;
  SharedMapping& operator=(const SharedMapping&) = delete;

  char* bytes() const { return bytes_; }
  std::size_t size() const { return size_; }

 private:
  char* bytes_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace lomars::testing
