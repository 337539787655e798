#pragma once

#include <cstdint>
#include <string>

namespace lomars {

// A local file named by its path, as the command line gave it. Making one reads nothing.
struct LocalFile {
  std::string path;
};

// An open regular file. Its length is fixed when it is opened, so the request can declare its size
// before a byte is sent; the bytes are read only while they are being sent.
class OpenFile {
 public:
  // Throws FileError naming the path and the reason. Directories, FIFOs and devices are refused here,
  // without blocking on them.
  static OpenFile open(const std::string& path);

  OpenFile(OpenFile&& other) noexcept;
  OpenFile& operator=(OpenFile&& other) noexcept;
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile();

  const std::string& path() const { return path_; }
  std::uint64_t size() const { return size_; }

  // Reads up to `size` bytes at `offset`; returns fewer only at the end of the file. Throws FileError.
  std::size_t readAt(char* buffer, std::size_t size, std::uint64_t offset) const;

 private:
  OpenFile(std::string path, int fd, std::uint64_t size);

  std::string path_;
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

}  // namespace lomars
