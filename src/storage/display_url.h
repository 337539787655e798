#pragma once

#include <string>
#include <string_view>

namespace lomars {

// `url` as it may be shown to a person: with any user name and password ("user:password@") taken out
// of its authority. Works on the text alone, so a URL that doesn't parse (the one case where it is
// most likely to be printed) is cleaned as well. Everything else is kept as written.
//
// The authority starts after "scheme://" (further slashes skipped), or at the start when there is no
// "://", and ends at the first "/", "?" or "#"; everything in it up to its last "@" is dropped.
std::string withoutUserinfo(std::string_view url);

}  // namespace lomars
