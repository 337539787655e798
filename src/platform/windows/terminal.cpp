#include "platform/terminal.h"

#include <windows.h>

#include "platform/windows/standard_handle.h"

namespace lomars::platform {

bool isTerminal(Stream stream) { return isConsole(standardHandle(stream)); }

// The console window's width, which is what a line must fit in not to wrap; its buffer may be wider.
std::size_t terminalColumns(Stream stream) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!::GetConsoleScreenBufferInfo(standardHandle(stream), &info)) return 0;
  int columns = info.srWindow.Right - info.srWindow.Left + 1;
  return columns > 0 ? static_cast<std::size_t>(columns) : 0;
}

}  // namespace lomars::platform
