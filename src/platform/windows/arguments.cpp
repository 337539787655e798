#include "platform/arguments.h"

#include <windows.h>

#include "platform/windows/command_line.h"
#include "platform/windows/wide_text.h"
#include "platform/windows/wildcards.h"

namespace lomars::platform {

// The C runtime's argv is in the ANSI code page, where a name outside it comes out as "?", and has
// lost the quotes that keep a wildcard plain: the UTF-16 command line, split here as the C runtime
// splits it, holds every name and says which wildcards were quoted. Wildcards are expanded here, as
// Windows programs expand them: no shell of Windows does it for them.
std::vector<std::string> programArguments(int, char**) {
  std::vector<std::string> arguments;
  for (const CommandLineArgument& argument : splitCommandLine(::GetCommandLineW()))
    for (const std::wstring& path : expandWildcards(argument)) arguments.push_back(narrowed(path));
  return arguments;
}

}  // namespace lomars::platform
