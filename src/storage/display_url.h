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

// Free text (libcurl's messages, an answer's words) with the user name and password taken out of
// every URL in it, as withoutUserinfo does for one URL; also of malformed ones, such as a proxy
// setting with an unknown scheme or a port out of range, and of "name:password@host" without a
// scheme, which libcurl takes for an http URL. "scheme://" counts wherever its scheme starts; a URL
// without one only where a word starts (at the start, after white space, a quote, a bracket, "=" or
// ","). The rest of the text is kept as it is.
std::string withoutCredentials(std::string_view text);

}  // namespace lomars
