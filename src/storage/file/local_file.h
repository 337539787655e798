#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/file_identity.h"
#include "platform/native_file.h"
#include "storage/file/content_hash.h"

namespace lomars {

namespace platform {
class ReadLeases;
}
using platform::FileIdentity;
using platform::ReadLeases;

// A local file named by its path, as the command line gave it. Making one reads nothing.
struct LocalFile {
  std::string path;
};

// An open regular file. Its length is fixed when it is opened, so the request can declare its size
// before a byte is sent; the bytes are read only while they are being sent.
//
// A file whose reported size can't be trusted is read whole when it is opened, up to heldLimit bytes,
// and its content is then what the file holds; past the limit it is refused like an unreadable file.
// So is one on a filesystem that makes its files up as they are read (platform::madeUpAsRead),
// whatever size it reports, and one reported as empty anywhere (an empty file reads as empty, and
// stays an ordinary one).
class OpenFile {
 public:
  // 16 MiB: far more than any /proc or /sys file, and well inside the run's 64 MiB memory budget.
  static constexpr std::size_t heldLimit = 16u << 20;

  // Throws FileError naming the path and the reason. Directories, FIFOs and devices are refused here,
  // without blocking on them. With `leases`, a read lease is taken on the file before anything is
  // read from it, where one can be had; it is given up when the file is closed.
  static OpenFile open(const std::string& path, ReadLeases* leases = nullptr,
                       std::size_t holdAtMost = heldLimit);

  OpenFile(OpenFile&& other) noexcept;
  OpenFile& operator=(OpenFile&& other) noexcept;
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile();

  const std::string& path() const { return path_; }
  std::uint64_t size() const { return held_ ? held_->size() : opened_.size; }
  // As it was when it was opened.
  const FileIdentity& opened() const { return opened_; }

  // Whether the content may differ from what it was at opening: the file was written to, truncated
  // or had its times set back since. A rename or removal of the open file leaves its content as it
  // was, and is no change. Throws FileError when the file can't be examined.
  bool hasChanged() const;

  // Whether nothing can have written to the file since it was opened: the read lease taken then is
  // still held. False when none was taken. A read-only open with O_TRUNC can still have emptied it
  // (the lease doesn't see that), so this holds only together with a check of the length.
  bool unwrittenSinceOpened() const;

  // Reads up to `size` bytes at `offset`; returns fewer only at the end of the file. Throws FileError.
  std::size_t readAt(char* buffer, std::size_t size, std::uint64_t offset) const;

  // The hash of the bytes from `from` up to `to` that the file holds now, read again from the disk or
  // page cache in blocks (never the whole stretch in memory); by default of its first size() bytes.
  // Safe to call from several threads at once, for stretches read side by side. Throws FileError.
  ContentDigest digest(std::uint64_t from, std::uint64_t to) const;
  ContentDigest digest() const { return digest(0, size()); }

 private:
  OpenFile(std::string path, platform::NativeFile file, const FileIdentity& opened);
  void close();

  std::string path_;
  platform::NativeFile file_ = platform::noFile;
  FileIdentity opened_;
  std::optional<std::string> held_;   // the content read whole at opening, when it has some
  ReadLeases* leases_ = nullptr;      // the keeper of this file's lease, when it has one
};

}  // namespace lomars
