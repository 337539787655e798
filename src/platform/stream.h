#pragma once

namespace lomars::platform {

// The two streams the tool writes to, named rather than numbered: a descriptor on POSIX systems, a
// console or file handle elsewhere.
enum class Stream { output, error };

}  // namespace lomars::platform
