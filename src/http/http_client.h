#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "text/known_secrets.h"
#include "http/header_map.h"
#include "http/network_settings.h"
#include "http/trust.h"

namespace lomars {

// A request body produced block by block, so that a file of any size goes out without being held in
// memory. read() returns 0 at the end and throws when the source fails; rewind() starts over, for a
// redirect that re-sends the body or a request sent again on a fresh connection.
class BodyStream {
 public:
  virtual ~BodyStream() = default;
  virtual std::size_t read(char* buffer, std::size_t size) = 0;
  virtual void rewind() = 0;
};

// Told how many bytes of a request body have gone out, of how many; for a progress display.
using Progress = std::function<void(std::uint64_t sent, std::uint64_t total)>;

struct HttpRequest {
  std::string method;
  std::string url;
  HeaderMap headers;
  // Credentials that belong to the URL's origin: they are dropped, not forwarded, when a redirect
  // points to another scheme, host or port.
  std::vector<std::string> originBoundHeaders;
  BodyStream* body = nullptr;
  std::uint64_t contentLength = 0;
  int redirectLimit = 0;  // how many redirects are followed; 0: the redirect is the answer
};

struct HttpResponse {
  int status = 0;
  std::string reason;  // the status line's reason phrase, as sent; may be empty
  HeaderMap headers;  // names in lower case; a repeated field's values joined by ","
  std::string body;   // at most 1 MiB: a longer answer is a TransportError
  std::string url;    // the URL that gave this answer, after any redirects
  // The proxy (as set) that the request went to whole, as a forward request for it to pass on: the
  // answer may then be the proxy's own rather than the service's (see forwardedThrough). None when
  // the request went straight, through a tunnel or through a SOCKS proxy.
  std::optional<std::string> forwardedBy;
};

// The one HTTP client of a run. It keeps a single libcurl handle, so consecutive requests reuse the
// connection; the handle (and libcurl itself) is set up on the first request only, which keeps help,
// version and a malformed command line free of any TLS or network initialisation. It goes through the
// proxies and trusts the authorities `network` names, and nothing libcurl would read from the
// environment; every message it makes is rid of `secrets`.
class HttpClient {
 public:
  explicit HttpClient(NetworkSettings network = {}, KnownSecrets secrets = {})
      : proxies_(network.proxies), trust_(std::move(network)), secrets_(std::move(secrets)) {}
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Speaks HTTP/1.1 only. Throws TransportError when the exchange fails, when a proxy refuses it
  // itself (a tunnel refused, or 407 to a forward request, which only a proxy gives), when the
  // answer's body is over 1 MiB or its header over 256 KiB, when a 2xx answer came before the whole
  // body went out, or when a redirect would leave https for http; otherwise whatever the body stream
  // or `progress` throws. `progress`, if set, is told how far the body has gone out.
  HttpResponse send(const HttpRequest& request, const Progress& progress = {});

  // What no message may show, for those made of the answers this client brings.
  const KnownSecrets& secrets() const { return secrets_; }

 private:
  // One exchange. None when a kept-alive connection was closed under the body before any answer
  // came, which can't happen on a fresh connection.
  std::optional<HttpResponse> perform(const HttpRequest& request, const std::string& url,
                                      const HeaderMap& headers, const Progress& progress, bool freshConnection);

  void* handle_ = nullptr;  // CURL*
  ProxySettings proxies_;
  RunTrust trust_;
  KnownSecrets secrets_;
};

}  // namespace lomars
