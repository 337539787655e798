#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lomars {

// Writes `text` and one line feed to standard output and hands the line to the system at once, in one
// write(2) where the output takes it whole (a pipe does up to PIPE_BUF bytes), so that a script
// reading the output, a crash later in the run, or another run writing to the same pipe never cuts a
// line. Throws OutputError when the line can't be written: the run stops at the first line nobody
// can read.
void printLine(std::string_view text);

// An argument list as the tool shows it: "[a, b]", items verbatim.
std::string listText(const std::vector<std::string>& items);

}  // namespace lomars
