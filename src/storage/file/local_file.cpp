#include "storage/file/local_file.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "errors.h"
#include "platform/file_reading.h"
#include "platform/made_up_files.h"
#include "platform/read_lease.h"

namespace lomars {

namespace {

using platform::cannotRead;

// Blocks of the second read that checks a file against what was sent: large enough that the calls
// cost little next to copying and hashing the bytes, small enough that a block copied from the page
// cache is still in the processor's own cache (typically 512 KiB or more) when it is hashed.
constexpr std::size_t digestBlock = 256 << 10;

}  // namespace

OpenFile OpenFile::open(const std::string& path, ReadLeases* leases, std::size_t holdAtMost) {
  platform::OpenedFile opened = platform::openRegularFile(path);
  OpenFile file(path, opened.file, opened.identity);
  // The reported size is all the request could declare; where it can't be trusted, read what is
  // really there before a byte is sent.
  bool madeUp = platform::madeUpAsRead(file.file_);
  bool readWhole = madeUp || file.opened_.size == 0;
  // Before the first byte is read, so that a lease still held after the last proves them one version.
  // A file read whole below is sent from memory: it needs none.
  if (leases && !readWhole && leases->take(file.file_)) file.leases_ = leases;
  if (readWhole) {
    std::string content = platform::readToEnd(file.file_, path, holdAtMost);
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

OpenFile::OpenFile(std::string path, platform::NativeFile file, const FileIdentity& opened)
    : path_(std::move(path)), file_(file), opened_(opened) {}

OpenFile::OpenFile(OpenFile&& other) noexcept
    : path_(std::move(other.path_)),
      file_(std::exchange(other.file_, platform::noFile)),
      opened_(other.opened_),
      held_(std::move(other.held_)),
      leases_(std::exchange(other.leases_, nullptr)) {}

OpenFile& OpenFile::operator=(OpenFile&& other) noexcept {
  if (this != &other) {
    close();
    path_ = std::move(other.path_);
    file_ = std::exchange(other.file_, platform::noFile);
    opened_ = other.opened_;
    held_ = std::move(other.held_);
    leases_ = std::exchange(other.leases_, nullptr);
  }
  return *this;
}

OpenFile::~OpenFile() { close(); }

void OpenFile::close() {
  if (file_ == platform::noFile) return;
  // The lease first: once the descriptor is closed its number may name another file.
  if (leases_) leases_->release(file_);
  platform::closeFile(file_);
  file_ = platform::noFile;
  leases_ = nullptr;
}

bool OpenFile::unwrittenSinceOpened() const { return leases_ && leases_->held(file_); }

std::size_t OpenFile::readAt(char* buffer, std::size_t size, std::uint64_t offset) const {
  if (held_) {
    if (offset >= held_->size()) return 0;
    std::size_t n = std::min<std::size_t>(size, held_->size() - static_cast<std::size_t>(offset));
    std::copy_n(held_->data() + offset, n, buffer);
    return n;
  }
  return platform::readAt(file_, path_, buffer, size, offset);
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
  FileIdentity now = platform::identityOf(file_, path_);
  if (now == opened_) return false;
  if (now.size != opened_.size || now.modified != opened_.modified) return true;
  // Only the inode's change time moved. Renaming or removing the file moves it as well and leaves the
  // content alone, so that passes when the path no longer names this file. Anything else that moves
  // it (times set back after a write, such as rsync --inplace or tar do; new permissions; another
  // link) counts as a change: the content can't be told apart from a rewritten one.
  std::optional<FileIdentity> named = platform::identityAt(path_);
  return named && named->sameFile(opened_);
}

}  // namespace lomars
