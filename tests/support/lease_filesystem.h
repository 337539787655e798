#pragma once

#if defined(LOMARS_PLATFORM_LINUX)
#include <sys/vfs.h>
#endif

#include <gtest/gtest.h>

#include <string>

#include "platform/read_lease.h"
#if defined(LOMARS_PLATFORM_LINUX)
#include "platform/linux/filesystem_type.h"
#endif

namespace lomars::testing {

// Whether this build takes read leases at all: without them every file is read a second time.
#if defined(LOMARS_PLATFORM_POSIX)
inline constexpr bool buildTakesLeases = false;
#else
inline constexpr bool buildTakesLeases = true;
#endif

// Why a test of the lease is skipped where leasesTakenAt is false.
#if defined(LOMARS_PLATFORM_POSIX)
inline constexpr const char* noLeases = "only Linux has read leases: the POSIX build reads every file twice";
#else
inline constexpr const char* noLeases = "no leases on the temporary folder's filesystem";
#endif

// Whether the file at `path` lies on a filesystem where the tool takes read leases. Where it doesn't
// (overlayfs in a container, say, or any in the POSIX build), a test of the lease has nothing to show
// and is skipped.
inline bool leasesTakenAt([[maybe_unused]] const std::string& path) {
#if defined(LOMARS_PLATFORM_POSIX)
  return false;
#else
  struct statfs filesystem {};
  if (::statfs(path.c_str(), &filesystem) != 0) {
    ADD_FAILURE() << "cannot statfs " << path;
    return false;
  }
  return platform::leaseSeesEveryWriter(filesystem.f_type);
#endif
}

}  // namespace lomars::testing
