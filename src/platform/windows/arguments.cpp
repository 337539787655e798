#include "platform/arguments.h"

#include <windows.h>
#include <shellapi.h>

#include "platform/windows/wide_text.h"

namespace lomars::platform {

// The C runtime's argv is in the ANSI code page, where a name outside it comes out as "?": the
// UTF-16 command line, split as the C runtime splits it, holds every name.
std::vector<std::string> programArguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (!wide) return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::vector<std::string> arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(narrowed(wide[i]));
  ::LocalFree(wide);
  return arguments;
}

}  // namespace lomars::platform
