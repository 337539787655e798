#pragma once

#include <cstdint>

namespace lomars::platform {

// The system's own handle of an open file, which only this layer looks into: a descriptor on POSIX
// systems; on Windows a HANDLE, kept as the integer it converts to, so that the value for no file
// (INVALID_HANDLE_VALUE, -1 either way) can be a constant.
#if defined(_WIN32)
using NativeFile = std::intptr_t;
#else
using NativeFile = int;
#endif
inline constexpr NativeFile noFile = -1;

}  // namespace lomars::platform
