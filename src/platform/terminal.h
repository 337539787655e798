#pragma once

#include <cstddef>

#include "platform/stream.h"

namespace lomars::platform {

// Whether `stream` is a terminal, where a line drawn over and over is seen as one.
bool isTerminal(Stream stream);

// How many columns wide the terminal on `stream` is; 0 when it is none or doesn't say.
std::size_t terminalColumns(Stream stream);

// How many columns a terminal gives the character `code`: 2 for most CJK characters, 0 for a
// combining mark; -1 where it can't say (a control character, or one the system doesn't know).
int characterColumns(char32_t code);

}  // namespace lomars::platform
