#pragma once

#include <sys/vfs.h>

#include <gtest/gtest.h>

#include <string>

#include "storage/file/read_lease.h"

namespace lomars::testing {

// Whether the file at `path` lies on a filesystem where the tool takes read leases. Where it doesn't
// (overlayfs in a container, say), a test of the lease has nothing to show and is skipped.
inline bool leasesTakenAt(const std::string& path) {
  struct statfs filesystem {};
  if (::statfs(path.c_str(), &filesystem) != 0) {
    ADD_FAILURE() << "cannot statfs " << path;
    return false;
  }
  return leaseSeesEveryWriter(filesystem.f_type);
}

}  // namespace lomars::testing
