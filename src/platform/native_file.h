#pragma once

namespace lomars::platform {

// The system's own handle of an open file, which only this layer looks into: a descriptor on POSIX
// systems. Another system's port defines its own here (a HANDLE, say) with a value for no file.
using NativeFile = int;
inline constexpr NativeFile noFile = -1;

}  // namespace lomars::platform
