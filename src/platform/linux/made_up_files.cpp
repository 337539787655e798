/*
 * Asks fstatfs for the open file's filesystem type; a failed call gives false.
 */
#include "platform/made_up_files.h"

#include <sys/vfs.h>

#include "platform/linux/filesystem_type.h"

namespace lomars::platform {

bool madeUpAsRead(NativeFile file) {
  struct statfs filesystem {};
  return ::fstatfs(file, &filesystem) == 0 && madeUpAsRead(filesystem.f_type);
}

}  // namespace lomars::platform
