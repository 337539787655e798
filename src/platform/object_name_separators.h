#pragma once

namespace lomars::platform {

// Where a local path becomes an object name: the characters that separate a path's segments, which
// the name keeps, joined by "/". "/" everywhere, and "\" as well on Windows, where both mean the same
// to every program, so that C:\Users\me\a.png is stored as the object C:/Users/me/a.png.
constexpr bool separatesNameSegments(char c) {
#if defined(_WIN32)
  return c == '/' || c == '\\';
#else
  return c == '/';
#endif
}

}  // namespace lomars::platform
