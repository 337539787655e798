#pragma once

#include <string>

namespace lomars {

// The proxy settings as the usual variables give them, each already read in the order libcurl's own
// reading of the environment takes them: the lower-case name first, then the upper-case one (never
// HTTP_PROXY, which the caller of a CGI program can set through a request's "Proxy:" header). An
// empty text means none is set.
struct ProxySettings {
  std::string http;     // http_proxy: for http URLs
  std::string https;    // https_proxy, else HTTPS_PROXY: for https URLs
  std::string all;      // all_proxy, else ALL_PROXY: for either, when the one of its scheme is not set
  std::string noProxy;  // no_proxy, else NO_PROXY: the hosts reached without a proxy
};

// What the HTTP client is told about the network it works in: the proxies and the certificate
// authorities to trust. It reads no variable of its own, so that the settings are read once, as one
// value, and what was read is what is used (and what a message is rid of).
struct NetworkSettings {
  ProxySettings proxies;
  std::string caFile;       // SSL_CERT_FILE: a bundle of authorities; empty: none named
  std::string caDirectory;  // SSL_CERT_DIR: a hashed folder of authorities; empty: none named
};

}  // namespace lomars
