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
// every URL in it, as withoutUserinfo does for one URL, by its shape: "scheme://" counts wherever its
// scheme starts, and its authority ends at "/", "?", "#" or white space. An authority that can't be
// a host and port (a colon followed by something other than a port number) ending at "/", "?" or "#"
// is taken for a password holding one of those: the last "@" of the word ends it. This is a second
// line of defence behind removing the settings' secrets by value (withoutSecrets), for URLs the tool
// was not given; text without "scheme://" is kept as it is, however much of it looks like
// "name:password@" ("photo:v2@2x.png" is a file name). Linear in the text's length.
std::string withoutCredentials(std::string_view text);

}  // namespace lomars
