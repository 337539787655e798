#pragma once

#include <curl/curl.h>

#include <optional>
#include <string>

#include "text/known_secrets.h"

namespace lomars {

// Whether the TLS failure `result` of the request to `url` was that of the HTTPS `proxy` it went
// through (none: it went straight), not the service's: the proxy's certificate failed its check, or
// TLS failed on the connection to the proxy's address before any tunnel through it was made (or with
// no tunnel at all, for a plain http service).
bool failedAtProxy(CURL* curl, CURLcode result, const std::string& url, const std::optional<std::string>& proxy);

// Whether a request to `url` through `proxy` goes to the proxy whole, as a forward request the proxy
// passes on (a plain http URL through an HTTP or HTTPS proxy), rather than through a tunnel (an https
// URL: CONNECT) or a SOCKS proxy, where the proxy never answers in the service's place.
bool forwardedThrough(const std::string& url, const std::string& proxy);

// Why the exchange that libcurl ended with `result` (its words: `said`) failed at the proxy's own
// refusal, if it did, as shown: the proxy answered CONNECT with a status outside 2xx (407 first),
// whatever libcurl's code for that, or a SOCKS proxy refused (CURLE_PROXY). None for anything else.
std::optional<std::string> refusalByProxy(CURL* curl, CURLcode result, const std::string& said,
                                          const KnownSecrets& secrets);

// What a proxy's own answer to a forward request says, as shown: its status line, and for 407 what
// it asks for.
std::string proxyAnswered(int status, const std::string& reason, const KnownSecrets& secrets);

// A failure laid on `proxy`, the proxy of a request to `url`: "<proxy> (the HTTP proxy to <url>):
// <why>", with the proxy's kind from its scheme (HTTP, HTTPS or SOCKS). The proxy and the URL are
// shown as network text without any credentials; `why` is already shown. The tool's own words are
// never rid of secrets: a user named "proxy" takes no word out of the message.
std::string failureAtProxy(const std::string& proxy, const std::string& url, const std::string& why,
                           const KnownSecrets& secrets);

}  // namespace lomars
