/*
 * Turns a named stream into the descriptor number that POSIX calls take.
 */
#pragma once

#include <unistd.h>

#include "platform/stream.h"

namespace lomars::platform {

inline int descriptorOf(Stream stream) { return stream == Stream::output ? STDOUT_FILENO : STDERR_FILENO; }

}  // namespace lomars::platform
