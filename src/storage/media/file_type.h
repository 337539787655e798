#pragma once

#include <string>
#include <string_view>

#include "storage/media/media_type.h"

namespace lomars {

// The text after the last dot anywhere in `path`, in lower case (ASCII letters only); the whole
// path unchanged when there is no dot or nothing follows it.
std::string extensionKey(std::string_view path);

// The media type that an upload of `path` declares: the table's value for its extension key, or
// application/octet-stream. Never throws a FormatError: every value it can choose parses.
MediaDescriptor typeForPath(std::string_view path);

}  // namespace lomars
