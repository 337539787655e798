#pragma once

#include "platform/native_file.h"

namespace lomars::platform {

// Whether the open file lies on a filesystem whose files the kernel makes up as they are read, their
// reported size telling nothing of their content (Linux's proc and sysfs, among others). False where
// the system has no way to tell; a size of 0 still has the file read whole.
bool madeUpAsRead(NativeFile file);

}  // namespace lomars::platform
