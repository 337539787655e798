#pragma once

#include <windows.h>

#include "platform/stream.h"

namespace lomars::platform {

inline HANDLE standardHandle(Stream stream) {
  return ::GetStdHandle(stream == Stream::output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

// A console, as opposed to a pipe, a file or the NUL device (which the C runtime's isatty takes for
// a terminal, as it is a character device).
inline bool isConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode);
}

}  // namespace lomars::platform
