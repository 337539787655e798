#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lomars::platform {

// One argument of a Windows command line, its quotes and escapes taken out, with each of its UTF-16
// units marked as written inside double quotes or not: a wildcard in quotes is a plain character.
struct CommandLineArgument {
  std::wstring text;
  std::vector<bool> quoted;  // one per unit of `text`
};

// The arguments of `line` after the program's name, split as the C runtime splits them for `main`
// (the Universal CRT's rules, which Windows programs share): spaces and tabs outside quotes separate
// arguments; a `"` begins or ends a quoted part; `""` inside a quoted part is one `"`; 2n backslashes
// before a `"` are n backslashes and the quote acts, 2n+1 are n and a plain `"`; other backslashes are
// themselves. The program's name ends at the first space or tab outside quotes, backslashes plain.
std::vector<CommandLineArgument> splitCommandLine(std::wstring_view line);

}  // namespace lomars::platform
