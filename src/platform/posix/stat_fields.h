#pragma once

#include <sys/stat.h>

#include "platform/file_identity.h"

namespace lomars::platform {

inline FileTime fileTime(const timespec& t) {
  return FileTime{static_cast<std::int64_t>(t.tv_sec), static_cast<std::int64_t>(t.tv_nsec)};
}

// The nanosecond times of struct stat go by two spellings: POSIX 2008's st_mtim (Linux, the BSDs)
// and Apple's st_mtimespec.
#if defined(__APPLE__)
inline FileTime modifiedTime(const struct stat& info) { return fileTime(info.st_mtimespec); }
inline FileTime changedTime(const struct stat& info) { return fileTime(info.st_ctimespec); }
#else
inline FileTime modifiedTime(const struct stat& info) { return fileTime(info.st_mtim); }
inline FileTime changedTime(const struct stat& info) { return fileTime(info.st_ctim); }
#endif

inline FileIdentity identityFrom(const struct stat& info) {
  return FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
                      static_cast<std::uint64_t>(info.st_size), modifiedTime(info), changedTime(info),
                      S_ISREG(info.st_mode), S_ISDIR(info.st_mode)};
}

}  // namespace lomars::platform
