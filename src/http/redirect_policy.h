#pragma once

#include <string>
#include <vector>

#include "http/header_map.h"

namespace lomars {

// Which redirects an upload follows, and what goes with it. A redirect is followed with the same
// method and body, so only those that allow it are; the file never leaves https for http; and the
// credentials stay with the origin they were given for.

// 301, 302, 307 and 308. 303 asks for a GET elsewhere, which would turn an upload into a download; it
// is handed back as the answer instead.
bool isFollowedRedirect(int status);

// Whether going from `from` to `to` leaves https: the file would go out in clear text, whatever
// happens to the credentials.
bool isDowngrade(const std::string& from, const std::string& to);

// Removes the `originBound` fields from `headers` when `to` is not on the origin (scheme, host and
// port) of `home`, the URL the request was first sent to.
void dropOriginBoundHeaders(HeaderMap& headers, const std::vector<std::string>& originBound, const std::string& home,
                            const std::string& to);

}  // namespace lomars
