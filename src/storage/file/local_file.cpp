#include "storage/file/local_file.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include "errors.h"
#include "storage/file/filesystem_type.h"
#include "storage/file/read_lease.h"

namespace lomars {

namespace {
FileError cannotRead(const std::string& path, const std::string& reason) {
  return FileError("cannot read " + path + ": " + reason);
}
bool sameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// Reads from the descriptor's position to the end, or until more than `limit` bytes came.
std::string readToEnd(int fd, const std::string& path, std::size_t limit) {
  std::string content;
  constexpr std::size_t block = 64 << 10;
  while (content.size() <= limit) {
    std::size_t had = content.size();
    content.resize(had + block);
    ssize_t n = ::read(fd, content.data() + had, block);
    int error = errno;
    content.resize(had + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
    if (n == 0) break;
    if (n < 0 && error != EINTR) throw cannotRead(path, std::strerror(error));
  }
  return content;
}

// Not in every kernel's headers: fs/configfs/mount.c.
constexpr std::uint32_t configfsMagic = 0x62656570;

constexpr std::array<std::uint32_t, 9> filesystemsMadeUpAsRead = {
    PROC_SUPER_MAGIC, SYSFS_MAGIC,        DEBUGFS_MAGIC,       TRACEFS_MAGIC,  configfsMagic,
    SECURITYFS_MAGIC, CGROUP_SUPER_MAGIC, CGROUP2_SUPER_MAGIC, EFIVARFS_MAGIC};

// Blocks of the second read that checks a file against what was sent: large enough that the calls
// cost little next to copying and hashing the bytes, small enough that a block copied from the page
// cache is still in the processor's own cache (typically 512 KiB or more) when it is hashed.
constexpr std::size_t digestBlock = 256 << 10;

}  // namespace

bool madeUpAsRead(long filesystemType) { return isFilesystemAmong(filesystemType, filesystemsMadeUpAsRead); }

FileIdentity FileIdentity::of(const struct stat& info) {
  return FileIdentity{info.st_dev, info.st_ino, static_cast<std::uint64_t>(info.st_size), info.st_mtim,
                      info.st_ctim};
}

bool FileIdentity::operator==(const FileIdentity& other) const {
  return sameFile(other) && size == other.size && sameTime(modified, other.modified) &&
         sameTime(changed, other.changed);
}

OpenFile OpenFile::open(const std::string& path, ReadLeases* leases, std::size_t holdAtMost) {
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
  OpenFile file(path, fd, FileIdentity::of(info));
  // The reported size is all the request could declare; where it can't be trusted, read what is
  // really there before a byte is sent.
  struct statfs filesystem {};
  bool madeUp = ::fstatfs(fd, &filesystem) == 0 && madeUpAsRead(filesystem.f_type);
  bool readWhole = madeUp || file.opened_.size == 0;
  // Before the first byte is read, so that a lease still held after the last proves them one version.
  // A file read whole below is sent from memory: it needs none.
  if (leases && !readWhole && leases->take(fd)) file.leases_ = leases;
  if (readWhole) {
    std::string content = readToEnd(fd, path, holdAtMost);
    if (content.size() > holdAtMost)
      throw cannotRead(path, std::string(file.opened_.size == 0 ? "reported as empty, but holds more than "
                                                             : "made up as it is read, and holds more than ") +
                                 std::to_string(holdAtMost) + " bytes");
    // A regular file that was written meanwhile, unlike those made up as they are read, would show
    // it; what was read may then be a mix of versions.
    if (file.hasChanged()) throw FileError(path + " changed while it was being read");
    // A file made up as it is read is held even when empty: it may report a size it doesn't have. An
    // empty file elsewhere stays an ordinary one, checked as it is sent.
    if (madeUp || !content.empty()) file.held_ = std::move(content);
  }
  return file;
}

OpenFile::OpenFile(std::string path, int fd, const FileIdentity& opened)
    : path_(std::move(path)), fd_(fd), opened_(opened) {}

OpenFile::OpenFile(OpenFile&& other) noexcept
    : path_(std::move(other.path_)),
      fd_(std::exchange(other.fd_, -1)),
      opened_(other.opened_),
      held_(std::move(other.held_)),
      leases_(std::exchange(other.leases_, nullptr)) {}

OpenFile& OpenFile::operator=(OpenFile&& other) noexcept {
  if (this != &other) {
    close();
    path_ = std::move(other.path_);
    fd_ = std::exchange(other.fd_, -1);
    opened_ = other.opened_;
    held_ = std::move(other.held_);
    leases_ = std::exchange(other.leases_, nullptr);
  }
  return *this;
}

OpenFile::~OpenFile() { close(); }

void OpenFile::close() {
  if (fd_ < 0) return;
  // The lease first: once the descriptor is closed its number may name another file.
  if (leases_) leases_->release(fd_);
  ::close(fd_);
  fd_ = -1;
  leases_ = nullptr;
}

bool OpenFile::unwrittenSinceOpened() const { return leases_ && ReadLeases::held(fd_); }

std::size_t OpenFile::readAt(char* buffer, std::size_t size, std::uint64_t offset) const {
  if (held_) {
    if (offset >= held_->size()) return 0;
    std::size_t n = std::min<std::size_t>(size, held_->size() - static_cast<std::size_t>(offset));
    std::copy_n(held_->data() + offset, n, buffer);
    return n;
  }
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

ContentDigest OpenFile::digest(std::uint64_t from, std::uint64_t to) const {
  ContentHash hash;
  to = std::min(to, size());
  if (from >= to) return hash.digest();
  if (held_) {
    hash.add(held_->data() + from, static_cast<std::size_t>(to - from));
    return hash.digest();
  }
  std::unique_ptr<char[]> buffer(new char[std::min<std::uint64_t>(to - from, digestBlock)]);
  for (std::uint64_t offset = from; offset < to;) {
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(to - offset, digestBlock));
    std::size_t got = readAt(buffer.get(), want, offset);
    hash.add(buffer.get(), got);
    if (got < want) break;   // shorter than opened: the digest can't match the bytes sent
    offset += got;
  }
  return hash.digest();
}

bool OpenFile::hasChanged() const {
  // Content held in memory is what was read and what is sent: nothing can change it.
  if (held_) return false;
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
