/*
 * Tells whether a failed exchange went wrong at the proxy or beyond it, and words the message.
 * failedAtProxy and refusalByProxy read what the curl handle kept of its last transfer, so they
 * must run before its next one. URLs, reason phrases and libcurl's words pass through shownText
 * before the fixed words are joined to them.
 */
#include "http/proxy_failure.h"

#include "text/ascii.h"
#include "text/display_url.h"
#include "text/shown_text.h"
#include "http/curl_options.h"
#include "http/url.h"

namespace lomars {

namespace {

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

// The proxy's scheme in lower case; libcurl takes a proxy written without one for an HTTP proxy.
std::string schemeOf(const std::string& proxy) {
  const std::size_t end = proxy.find("://");
  return end == std::string::npos ? "http" : toLowerAscii(std::string_view(proxy).substr(0, end));
}

// 407 is the one refusal whose remedy the tool knows.
std::string hintFor(long status) {
  return status == 407 ? " (it wants a user name and password, or refused those it was given)" : "";
}

}  // namespace

bool failedAtProxy(CURL* curl, CURLcode result, const std::string& url, const std::optional<std::string>& proxy) {
  // A proxy written without a scheme stops here too, as it counts as an HTTP one.
  if (!isTlsFailure(result) || !proxy || toLowerAscii(std::string_view(*proxy).substr(0, 8)) != "https://")
    return false;
  long proxyVerify = 0;
  // A nonzero result settles it. Zero doesn't clear the proxy, as TLS can fail before a
  // certificate is checked.
  if (curl_easy_getinfo(curl, CURLINFO_PROXY_SSL_VERIFYRESULT, &proxyVerify) == CURLE_OK && proxyVerify != 0)
    return true;
  long tunnel = 0, port = 0;
  getInfo(curl, CURLINFO_HTTP_CONNECTCODE, "CURLINFO_HTTP_CONNECTCODE", &tunnel);
  getInfo(curl, CURLINFO_PRIMARY_PORT, "CURLINFO_PRIMARY_PORT", &port);
  std::string origin = originOf(*proxy);
  bool atProxy = !origin.empty() && origin.substr(origin.rfind(':') + 1) == std::to_string(port);
  // Once CONNECT was answered, an https URL's TLS failure belongs to the service behind the
  // tunnel.
  return atProxy && (tunnel == 0 || !isHttps(url));
}

bool forwardedThrough(const std::string& url, const std::string& proxy) {
  const std::string scheme = schemeOf(proxy);
  return !isHttps(url) && (scheme == "http" || scheme == "https");
}

std::optional<std::string> refusalByProxy(CURL* curl, CURLcode result, const std::string& said,
                                          const KnownSecrets& secrets) {
  if (result == CURLE_OK) return std::nullopt;
  // libcurl 7.88 reports a refused tunnel as CURLE_RECV_ERROR, later releases as CURLE_PROXY; the
  // CONNECT's status tells either way. 0: no CONNECT was answered.
  long tunnel = 0;
  getInfo(curl, CURLINFO_HTTP_CONNECTCODE, "CURLINFO_HTTP_CONNECTCODE", &tunnel);
  // A 407 is a refusal under any failure code; after a 200 the tunnel stood, so only CURLE_PROXY
  // below still blames the proxy.
  if (tunnel != 0 && (tunnel < 200 || tunnel > 299))
    return "the proxy refused the tunnel (CONNECT) with HTTP " + std::to_string(tunnel) + hintFor(tunnel);
  if (result == CURLE_PROXY) return shownText(said, secrets);
  return std::nullopt;
}

std::string proxyAnswered(int status, const std::string& reason, const KnownSecrets& secrets) {
  // HTTP/2 sends no reason phrase; an empty one leaves no stray space.
  const std::string said = reason.empty() ? "" : " " + shownText(reason, secrets);
  return "the proxy answered HTTP " + std::to_string(status) + said + hintFor(status);
}

std::string failureAtProxy(const std::string& proxy, const std::string& url, const std::string& why,
                           const KnownSecrets& secrets) {
  const std::string scheme = schemeOf(proxy);
  // The prefix covers socks4, socks4a, socks5 and socks5h alike.
  const std::string kind = scheme.starts_with("socks") ? "SOCKS" : scheme == "https" ? "HTTPS" : "HTTP";
  return shownText(withoutUserinfo(proxy), secrets) + " (the " + kind + " proxy to " +
         shownText(withoutUserinfo(url), secrets) + "): " + why;
}

}  // namespace lomars
