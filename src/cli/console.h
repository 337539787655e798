#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lomars {

// Writes `text` and one line feed to standard output and hands the line to the system at once, so
// that a script reading the output, or a crash later in the run, never sees half a line.
void printLine(std::string_view text);

// True when everything printed so far reached standard output.
bool outputIntact();

// An argument list as the tool shows it: "[a, b]", items verbatim.
std::string listText(const std::vector<std::string>& items);

}  // namespace lomars
