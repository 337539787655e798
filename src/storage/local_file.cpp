#include "storage/local_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "errors.h"

namespace lomars {

namespace {
FileError cannotRead(const std::string& path, const std::string& reason) {
  return FileError("cannot read " + path + ": " + reason);
}
bool sameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

}  // namespace

FileIdentity FileIdentity::of(const struct stat& info) {
  return FileIdentity{info.st_dev, info.st_ino, static_cast<std::uint64_t>(info.st_size), info.st_mtim,
                      info.st_ctim};
}

bool FileIdentity::operator==(const FileIdentity& other) const {
  return sameFile(other) && size == other.size && sameTime(modified, other.modified) &&
         sameTime(changed, other.changed);
}

OpenFile OpenFile::open(const std::string& path) {
  // Non-blocking, so that a FIFO without a writer is refused instead of hanging the run.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) throw cannotRead(path, std::strerror(errno));
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    int error = errno;
    ::close(fd);
    throw cannotRead(path, std::strerror(error));
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    throw cannotRead(path, S_ISDIR(info.st_mode) ? std::strerror(EISDIR) : "not a regular file");
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  return OpenFile(path, fd, FileIdentity::of(info));
}

OpenFile::OpenFile(std::string path, int fd, const FileIdentity& opened)
    : path_(std::move(path)), fd_(fd), opened_(opened) {}

OpenFile::OpenFile(OpenFile&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)), opened_(other.opened_) {}

OpenFile& OpenFile::operator=(OpenFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    path_ = std::move(other.path_);
    fd_ = std::exchange(other.fd_, -1);
    opened_ = other.opened_;
  }
  return *this;
}

OpenFile::~OpenFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::size_t OpenFile::readAt(char* buffer, std::size_t size, std::uint64_t offset) const {
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::pread(fd_, buffer + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      throw cannotRead(path_, std::strerror(errno));
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

bool OpenFile::hasChanged() const {
  struct stat info {};
  if (::fstat(fd_, &info) != 0) throw cannotRead(path_, std::strerror(errno));
  FileIdentity now = FileIdentity::of(info);
  if (now == opened_) return false;
  if (now.size != opened_.size || !sameTime(now.modified, opened_.modified)) return true;
  // Only the inode's change time moved. Renaming or removing the file moves it as well and leaves the
  // content alone, so that passes when the path no longer names this file. Anything else that moves
  // it (times set back after a write, such as rsync --inplace or tar do; new permissions; another
  // link) counts as a change: the content can't be told apart from a rewritten one.
  struct stat named {};
  return ::stat(path_.c_str(), &named) == 0 && FileIdentity::of(named).sameFile(opened_);
}

}  // namespace lomars
