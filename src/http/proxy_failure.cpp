#include "http/proxy_failure.h"

#include "text/ascii.h"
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

}  // namespace

bool failedAtProxy(CURL* curl, CURLcode result, const std::string& url, const std::optional<std::string>& proxy) {
  if (!isTlsFailure(result) || !proxy || toLowerAscii(std::string_view(*proxy).substr(0, 8)) != "https://")
    return false;
  long proxyVerify = 0;
  if (curl_easy_getinfo(curl, CURLINFO_PROXY_SSL_VERIFYRESULT, &proxyVerify) == CURLE_OK && proxyVerify != 0)
    return true;
  long tunnel = 0, port = 0;
  getInfo(curl, CURLINFO_HTTP_CONNECTCODE, "CURLINFO_HTTP_CONNECTCODE", &tunnel);
  getInfo(curl, CURLINFO_PRIMARY_PORT, "CURLINFO_PRIMARY_PORT", &port);
  std::string origin = originOf(*proxy);
  bool atProxy = !origin.empty() && origin.substr(origin.rfind(':') + 1) == std::to_string(port);
  return atProxy && (tunnel == 0 || !isHttps(url));
}

}  // namespace lomars
