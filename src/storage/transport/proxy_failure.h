#pragma once

#include <curl/curl.h>

#include <optional>
#include <string>

namespace lomars {

// The HTTPS proxy whose TLS connection failed, when it was that one and not the service's: the
// proxy's certificate failed its check, or TLS failed on the connection to the proxy's address
// before any tunnel through it was made (or with no tunnel at all, for a plain http service). The
// proxy is the one libcurl takes from the environment for `url`.
std::optional<std::string> failedProxy(CURL* curl, CURLcode result, const std::string& url);

}  // namespace lomars
