#pragma once

#include <curl/curl.h>

#include <optional>
#include <string>

#include "http/exchange.h"

namespace lomars {

// How an exchange that libcurl has ended with `result` failed, if it did, thrown as the error that
// says so; nothing when it brought an answer to read. The cases, in the order they are told apart:
// an answer over its bounds; the proxy's own refusal (of a tunnel, or a SOCKS proxy's); an answer cut
// short, whatever its status (its words can't be trusted as the service's, nor its missing words read
// as malformed ones); a connection closed inside the status line; a head line too long for libcurl;
// any other failure, laid on the HTTPS proxy the request went through (`proxy`) where it was that
// proxy's, else on `url`.
void throwIfFailed(CURL* curl, CURLcode result, const Exchange& exchange, const std::string& url,
                   const std::optional<std::string>& proxy, const KnownSecrets& secrets);

}  // namespace lomars
