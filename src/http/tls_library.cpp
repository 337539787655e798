/*
 * Recognises the TLS backend by the start of libcurl's version text, null without TLS.
 */
#include "http/tls_library.h"

#include <curl/curl.h>

#include <string_view>

namespace lomars {

bool tlsIsSchannel() {
  const char* tls = curl_version_info(CURLVERSION_NOW)->ssl_version;
  return tls && std::string_view(tls).starts_with("Schannel");
}

}  // namespace lomars
