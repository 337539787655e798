/*
 * Decides whether a TLS failure happened at an HTTPS proxy rather than at the server, and returns
 * that proxy's setting. The result must be a TLS error and the environment must give an HTTPS
 * proxy for the URL; only then is curl's record of the transfer consulted, so the handle must
 * still hold it.
 */
#include "storage/transport/proxy_failure.h"

#include "platform/environment.h"
#include "storage/text/ascii.h"
#include "storage/transport/curl_options.h"
#include "storage/transport/url.h"

namespace lomars {

namespace {

// Unset and empty variables both read as empty, so either lets the search move on to the next
// name.
std::string environment(const std::string& name) { return platform::environmentVariable(name).value_or(""); }

// The proxy libcurl takes from the environment for `url`, when it is an HTTPS one: <scheme>_proxy,
// then its upper-case form (not HTTP_PROXY, which a CGI program's caller can set), then all_proxy
// and ALL_PROXY.
std::optional<std::string> httpsProxyFor(const std::string& url) {
  bool https = isHttps(url);
  std::string proxy = environment(https ? "https_proxy" : "http_proxy");
  if (proxy.empty() && https) proxy = environment("HTTPS_PROXY");
  if (proxy.empty()) proxy = environment("all_proxy");
  if (proxy.empty()) proxy = environment("ALL_PROXY");
  if (toLowerAscii(std::string_view(proxy).substr(0, 8)) != "https://") return std::nullopt;
  return proxy;
}

bool isTlsFailure(CURLcode result) {
  switch (result) {
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_CLIENTCERT:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::optional<std::string> failedProxy(CURL* curl, CURLcode result, const std::string& url) {
  if (!isTlsFailure(result)) return std::nullopt;
  std::optional<std::string> proxy = httpsProxyFor(url);
  if (!proxy) return std::nullopt;
  long proxyVerify = 0;
  // A non-zero value means the proxy's own certificate failed verification, which settles it
  // without the port comparison below.
  if (curl_easy_getinfo(curl, CURLINFO_PROXY_SSL_VERIFYRESULT, &proxyVerify) == CURLE_OK && proxyVerify != 0)
    return proxy;
  long tunnel = 0, port = 0;
  getInfo(curl, CURLINFO_HTTP_CONNECTCODE, "CURLINFO_HTTP_CONNECTCODE", &tunnel);
  getInfo(curl, CURLINFO_PRIMARY_PORT, "CURLINFO_PRIMARY_PORT", &port);
  std::string origin = originOf(*proxy);
  bool atProxy = !origin.empty() && origin.substr(origin.rfind(':') + 1) == std::to_string(port);
  // With tunnel at 0 no CONNECT answer came, so the failure was before the tunnel; after a 200 it
  // belongs to the server. A plain http URL has no TLS beyond the proxy.
  if (atProxy && (tunnel == 0 || !isHttps(url))) return proxy;
  return std::nullopt;
}

}  // namespace lomars
