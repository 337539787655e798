#pragma once

#include <string>
#include <string_view>

#include "platform/stream.h"

namespace lomars::platform {

// Writes all of `bytes` to `stream`: at once when it takes them, in pieces when it takes only part. A
// stream that is full (left non-blocking by whoever started the tool) is waited for, and a write
// interrupted by a signal is repeated; only a real failure ends it, a closed pipe among them. Returns
// why it failed, as the system words it, or an empty text when every byte was written.
std::string writeWhole(Stream stream, std::string_view bytes);

}  // namespace lomars::platform
