#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/native_file.h"

namespace lomars::platform {

// A time as a file's metadata keeps it, to the nanosecond where the system has them.
struct FileTime {
  std::int64_t seconds = 0;
  std::int64_t nanoseconds = 0;
  bool operator==(const FileTime&) const = default;
};

// What the system says about a file that tells one version of its content from another: which file
// it is, its length, and when its content and its metadata last changed.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  FileTime modified;
  FileTime changed;
  // What kind of file it is: only a regular file is read; a directory is refused as one.
  bool regular = false;
  bool directory = false;

  bool sameFile(const FileIdentity& other) const { return device == other.device && inode == other.inode; }
  bool operator==(const FileIdentity& other) const {
    return sameFile(other) && size == other.size && modified == other.modified && changed == other.changed;
  }
};

// The identity of an open file. Throws FileError ("cannot read PATH: REASON") when it can't be had.
FileIdentity identityOf(NativeFile file, const std::string& path);

// The identity of the file that `path` names now, following links; none when there is nothing to
// examine there.
std::optional<FileIdentity> identityAt(const std::string& path);

}  // namespace lomars::platform
