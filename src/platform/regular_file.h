#pragma once

#include <string>

#include "errors.h"
#include "platform/file_reading.h"

namespace lomars::platform {

// Every system's last step of openRegularFile: the just-opened `file` with its identity, or, when it
// is no regular file (a folder, a device, a pipe) or its identity can't be had, closed and refused
// in the same words everywhere. Throws FileError ("cannot read PATH: REASON").
OpenedFile keepIfRegular(NativeFile file, const std::string& path);

}  // namespace lomars::platform
