#include "platform/terminal.h"

#include <windows.h>

#include "platform/windows/standard_handle.h"

namespace lomars::platform {

// A console that takes the escape sequence the progress line is wiped with ("\x1b[K"): Windows 10's
// console does once asked to, and keeps doing so for the programs after this one, as the shells
// themselves ask for it. One that can't is no terminal here: the line would be drawn as text.
bool isTerminal(Stream stream) {
  HANDLE handle = standardHandle(stream);
  DWORD mode = 0;
  if (!handle || handle == INVALID_HANDLE_VALUE || !::GetConsoleMode(handle, &mode)) return false;
  if (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) return true;
  return ::SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

// The console window's width, which is what a line must fit in not to wrap; its buffer may be wider.
std::size_t terminalColumns(Stream stream) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!::GetConsoleScreenBufferInfo(standardHandle(stream), &info)) return 0;
  int columns = info.srWindow.Right - info.srWindow.Left + 1;
  return columns > 0 ? static_cast<std::size_t>(columns) : 0;
}

}  // namespace lomars::platform
