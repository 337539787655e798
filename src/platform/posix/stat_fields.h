#pragma once

#include <sys/stat.h>

#include "platform/file_identity.h"

namespace lomars::platform {

// The nanosecond times of struct stat go by two spellings: POSIX 2008's st_mtim (Linux, the BSDs)
// and Apple's st_mtimespec.
inline FileTime modifiedTime(const struct stat& info) {
#if defined(__APPLE__)
  const timespec& t = info.st_mtimespec;
#else
  const timespec& t = info.st_mtim;
#endif
  return FileTime{static_cast<std::int64_t>(t.tv_sec), static_cast<std::int64_t>(t.tv_nsec)};
}

inline FileTime changedTime(const struct stat& info) {
#if defined(__APPLE__)
  const timespec& t = info.st_ctimespec;
#else
  const timespec& t = info.st_ctim;
#endif
  return FileTime{static_cast<std::int64_t>(t.tv_sec), static_cast<std::int64_t>(t.tv_nsec)};
}

inline FileIdentity identityFrom(const struct stat& info) {
  return FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
                      static_cast<std::uint64_t>(info.st_size), modifiedTime(info), changedTime(info),
                      S_ISREG(info.st_mode), S_ISDIR(info.st_mode)};
}

}  // namespace lomars::platform
