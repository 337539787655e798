#pragma once

namespace lomars::platform {

// Whether `c` separates the segments of a local path: "/" everywhere, and "\" as well on Windows,
// where both mean the same to every program.
constexpr bool isPathSeparator(char c) {
#if defined(_WIN32)
  return c == '/' || c == '\\';
#else
  return c == '/';
#endif
}

}  // namespace lomars::platform
