#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lomars {

// Writes `text` and one line feed to standard output and hands the line to the system at once, so
// that a script reading the output, or a crash later in the run, never sees half a line. Throws
// OutputError when the line can't be written: the run stops at the first line nobody can read.
void printLine(std::string_view text);

// An argument list as the tool shows it: "[a, b]", items verbatim.
std::string listText(const std::vector<std::string>& items);

}  // namespace lomars
