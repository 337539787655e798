#include "support/shared_mapping.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

namespace lomars::testing {

SharedMapping::SharedMapping(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open " + path);
  struct stat info {};
  void* mapping = MAP_FAILED;
  if (::fstat(fd, &info) == 0 && info.st_size > 0) {
    size_ = static_cast<std::size_t>(info.st_size);
    mapping = ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  }
  // The mapping keeps the file open for writing on its own.
  ::close(fd);
  if (mapping == MAP_FAILED) throw std::runtime_error("cannot map " + path);
  bytes_ = static_cast<char*>(mapping);
  const long page = ::sysconf(_SC_PAGESIZE);
  for (std::size_t at = 0; at < size_; at += static_cast<std::size_t>(page)) {
    volatile char* byte = bytes_ + at;
    *byte = *byte;
  }
}

SharedMapping::~SharedMapping() { ::munmap(bytes_, size_); }

}  // namespace lomars::testing
