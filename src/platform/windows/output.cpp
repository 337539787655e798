#include "platform/output.h"

#include <windows.h>

#include <algorithm>
#include <climits>

#include "platform/windows/standard_handle.h"
#include "platform/windows/system_error.h"
#include "platform/windows/wide_text.h"

namespace lomars::platform {

namespace {

// A console shows text in its own code page unless it is given UTF-16, which it shows whatever the
// code page: the tool's UTF-8 lines are converted. Every line is written whole, so no character is
// split between two writes.
std::string writeToConsole(HANDLE console, std::string_view bytes) {
  std::wstring wide = widened(bytes);
  std::wstring_view rest = wide;
  while (!rest.empty()) {
    DWORD written = 0;
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(rest.size(), 16 << 10));
    if (!::WriteConsoleW(console, rest.data(), chunk, &written, nullptr)) return systemErrorText(::GetLastError());
    rest.remove_prefix(written);
  }
  return {};
}

}  // namespace

// Pipes and files get the bytes as they are: no "\r" is added before a line's end (the C runtime's
// text mode would), so what a script reads is what it reads on Linux. A reader that has gone fails
// the write (ERROR_NO_DATA, ERROR_PIPE_NOT_CONNECTED), which reads as "Broken pipe", as on Linux.
std::string writeWhole(Stream stream, std::string_view bytes) {
  HANDLE handle = standardHandle(stream);
  if (!handle || handle == INVALID_HANDLE_VALUE) return systemErrorText(ERROR_INVALID_HANDLE);
  if (isConsole(handle)) return writeToConsole(handle, bytes);
  while (!bytes.empty()) {
    DWORD written = 0;
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), INT_MAX));
    if (!::WriteFile(handle, bytes.data(), chunk, &written, nullptr)) return systemErrorText(::GetLastError());
    bytes.remove_prefix(written);
  }
  return {};
}

}  // namespace lomars::platform
