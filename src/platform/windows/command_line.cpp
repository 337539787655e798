/*
 * Splits a command line in one pass, with a single index that only moves forward. The program's
 * name is skipped first, then each round of the outer loop collects one argument. The inner loop
 * takes a run of backslashes together with the character after it, since only a following quote
 * gives them a special meaning.
 */
#include "platform/windows/command_line.h"

namespace lomars::platform {

namespace {

bool isBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

void append(CommandLineArgument& argument, wchar_t c, bool quoted) {
  argument.text.push_back(c);
  argument.quoted.push_back(quoted);
}

}  // namespace

std::vector<CommandLineArgument> splitCommandLine(std::wstring_view line) {
  std::size_t at = 0;
  // The program's name: quotes only group, and are not part of the name.
  for (bool inQuotes = false; at < line.size() && (inQuotes || !isBlank(line[at])); ++at)
    if (line[at] == L'"') inQuotes = !inQuotes;

  std::vector<CommandLineArgument> arguments;
  bool inQuotes = false;
  for (;;) {
    while (at < line.size() && isBlank(line[at])) ++at;
    if (at == line.size()) break;
    // Added before its text is read, so that a bare "" still yields an empty argument.
    CommandLineArgument& argument = arguments.emplace_back();
    for (;;) {
      std::size_t backslashes = 0;
      while (at < line.size() && line[at] == L'\\') ++at, ++backslashes;
      bool keep = true, turns = false;
      if (at < line.size() && line[at] == L'"') {
        if (backslashes % 2 == 0) {
          if (inQuotes && at + 1 < line.size() && line[at + 1] == L'"') {
            ++at;  // "" inside quotes: one plain quote, still inside
          } else {
            keep = false;
            turns = true;
          }
        }
        // Three backslashes before a quote leave one here, and the quote is kept as text.
        backslashes /= 2;
      }
      // Added before inQuotes turns, so they are marked with the state they were written in.
      for (; backslashes > 0; --backslashes) append(argument, L'\\', inQuotes);
      if (turns) inQuotes = !inQuotes;
      if (at == line.size() || (!inQuotes && isBlank(line[at]))) break;
      if (keep) append(argument, line[at], inQuotes);
      ++at;
    }
  }
  return arguments;
}

}  // namespace lomars::platform
