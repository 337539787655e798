#pragma once

#include <curl/curl.h>

#include <optional>
#include <string>

namespace lomars {

// Whether the TLS failure `result` of the request to `url` was that of the HTTPS `proxy` it went
// through (none: it went straight), not the service's: the proxy's certificate failed its check, or
// TLS failed on the connection to the proxy's address before any tunnel through it was made (or with
// no tunnel at all, for a plain http service).
bool failedAtProxy(CURL* curl, CURLcode result, const std::string& url, const std::optional<std::string>& proxy);

}  // namespace lomars
