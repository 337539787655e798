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

// Writes all of `bytes` to `fd`: at once when it takes them, in pieces when it takes only part. A
// descriptor that is full (EAGAIN, when non-blocking) is waited for, and a write interrupted by a
// signal is repeated; only a real failure ends it. Returns 0, or the errno of that failure.
int writeWhole(int fd, std::string_view bytes);

// An argument list as the tool shows it: "[a, b]", items verbatim.
std::string listText(const std::vector<std::string>& items);

}  // namespace lomars
