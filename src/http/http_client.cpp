#include "http/http_client.h"

#include <curl/curl.h>

#include <memory>
#include <optional>

#include "errors.h"
#include "http/curl_options.h"
#include "http/exchange.h"
#include "http/exchange_failure.h"
#include "http/proxy_choice.h"
#include "http/proxy_failure.h"
#include "http/redirect_policy.h"
#include "http/trust.h"
#include "http/url.h"
#include "text/display_url.h"

namespace lomars {

namespace {

std::string downgradeRefusal(const std::string& from, const std::string& to, const KnownSecrets& secrets) {
  return failureAt(from, "refusing to follow a redirect from https to http (" + withoutUserinfo(to) + ")", secrets);
}

struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderLines = std::unique_ptr<curl_slist, SlistDeleter>;

// The request's header lines as libcurl takes them.
HeaderLines headerLines(const HeaderMap& headers) {
  HeaderLines list;
  auto add = [&](const std::string& line) {
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    if (!grown) throw std::bad_alloc();
    list.release();
    list.reset(grown);
  };
  for (const auto& [name, value] : headers.entries()) add(value.empty() ? name + ";" : name + ": " + value);
  // The body length is declared up front; waiting for a 100 Continue would only add a round trip.
  add("Expect:");
  return list;
}

// A kept-alive connection that the server closed as the request arrived: the body's sending failed
// before any answer came. libcurl sends such a request again only when the close is seen as it waits
// for the answer, not when it is seen while the body still goes out. A body cut short can't have
// been stored, so sending the request again on a new connection is safe.
bool cutOnReusedConnection(CURL* curl, CURLcode result, const Exchange& exchange) {
  if (result != CURLE_SEND_ERROR || exchange.headerBytes > 0) return false;
  long connects = 0;
  getInfo(curl, CURLINFO_NUM_CONNECTS, "CURLINFO_NUM_CONNECTS", &connects);
  return connects == 0;
}

// Where a request goes and how: the URL, the protocols, the proxy, the connection's keepalive, the
// trust.
void prepareConnection(CURL* curl, const std::string& url, const std::optional<std::string>& proxy, RunTrust& trust,
                       bool freshConnection) {
  setOption(curl, CURLOPT_URL, url.c_str());
  allowOnlyHttp(curl);
  // An empty proxy and an empty exception list keep libcurl from reading the variables itself.
  setOption(curl, CURLOPT_PROXY, proxy ? proxy->c_str() : "");
  setOption(curl, CURLOPT_NOPROXY, "");
  // HTTP/1.1 even where TLS offers h2: one upload at a time gains nothing from multiplexing, a large
  // body goes faster without h2's framing and flow control, and header names go out as written.
  setOption(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  // No time limit on a live server, but a peer that vanished (a dropped route, a dead host) is found
  // out by the kernel's probes instead of leaving the run waiting for ever.
  setOption(curl, CURLOPT_TCP_KEEPALIVE, 1L);
  setOption(curl, CURLOPT_TCP_KEEPIDLE, 60L);
  setOption(curl, CURLOPT_TCP_KEEPINTVL, 15L);
  setOption(curl, CURLOPT_NOSIGNAL, 1L);
  trust.setOn(curl, url);
  if (freshConnection) setOption(curl, CURLOPT_FRESH_CONNECT, 1L);
}

// The exchange itself: its headers, body and method, and the callbacks that collect the answer and
// report progress.
void prepareExchange(CURL* curl, Exchange& exchange, curl_slist* headerLines) {
  const HttpRequest& request = *exchange.request;
  setOption(curl, CURLOPT_ERRORBUFFER, exchange.errors);
  setOption(curl, CURLOPT_HTTPHEADER, headerLines);
  setOption(curl, CURLOPT_FOLLOWLOCATION, 0L);  // followed by HttpClient::send, to keep credentials home
  // A proxy's answer to CONNECT is the tunnel's, not the service's: it isn't shown to the callback,
  // so the first status line the callback sees is the service's.
  setOption(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  setOption(curl, CURLOPT_HEADERFUNCTION, collectHeader);
  setOption(curl, CURLOPT_HEADERDATA, &exchange);
  setOption(curl, CURLOPT_WRITEFUNCTION, collectBody);
  setOption(curl, CURLOPT_WRITEDATA, &exchange);
  // Compressed answers are neither asked for nor misread: libcurl decodes one that comes all the same
  // (a server may compress when a request names no encoding), so the 1 MiB bound holds for what it
  // decodes to; an encoding it can't decode fails the exchange.
  setOption(curl, CURLOPT_ACCEPT_ENCODING, "identity");

  if (request.body) {
    setOption(curl, CURLOPT_POST, 1L);
    setOption(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.contentLength));
    setOption(curl, CURLOPT_READFUNCTION, readBody);
    setOption(curl, CURLOPT_READDATA, &exchange);
    setOption(curl, CURLOPT_SEEKFUNCTION, seekBody);
    setOption(curl, CURLOPT_SEEKDATA, &exchange);
    setOption(curl, CURLOPT_UPLOAD_BUFFERSIZE, 1L << 20);
  }
  setOption(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  if (exchange.progress && *exchange.progress) {
    setOption(curl, CURLOPT_NOPROGRESS, 0L);
    setOption(curl, CURLOPT_XFERINFOFUNCTION, reportProgress);
    setOption(curl, CURLOPT_XFERINFODATA, &exchange);
  }
}

// The answer of an exchange that brought one: its status and fields, once it is sure the answer could
// have seen the whole body.
HttpResponse answerOf(CURL* curl, Exchange& exchange) {
  const HttpRequest& request = *exchange.request;
  long status = 0;
  getInfo(curl, CURLINFO_RESPONSE_CODE, "CURLINFO_RESPONSE_CODE", &status);
  exchange.response.status = static_cast<int>(status);
  exchange.response.reason = exchange.head.reason();
  exchange.response.headers = exchange.head.takeFields();

  // A server may answer before it has read the body: libcurl then either stops sending (the server
  // closed) or sends the rest after the answer (the connection stays open), and reports success
  // either way. An answer can only vouch for the bytes that had gone out before it came.
  if (request.body && status >= 200 && status <= 299) {
    std::uint64_t sent = exchange.sentWhenAnswered.value_or(bodySent(curl, exchange.handedOut));
    if (sent < request.contentLength)
      throw TransportError(failureAt(exchange.response.url,
                                     "the service answered before the whole file was sent (" + std::to_string(sent) +
                                         " of " + std::to_string(request.contentLength) + " bytes)",
                                     *exchange.secrets));
  }
  return std::move(exchange.response);
}

void ensureGlobalInit() {
  static const CURLcode result = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (result != CURLE_OK)
    throw TransportError(std::string("cannot initialise libcurl: ") + curl_easy_strerror(result));
}

}  // namespace

HttpClient::~HttpClient() {
  if (handle_) curl_easy_cleanup(static_cast<CURL*>(handle_));
}

HttpResponse HttpClient::send(const HttpRequest& request, const Progress& progress) {
  std::string url = request.url;
  HeaderMap headers = request.headers;
  for (int redirects = 0;; ++redirects) {
    std::optional<HttpResponse> answered = perform(request, url, headers, progress, false);
    if (!answered) {
      if (request.body) request.body->rewind();
      answered = perform(request, url, headers, progress, true);
    }
    HttpResponse response = std::move(*answered);
    if (request.redirectLimit == 0 || !isFollowedRedirect(response.status)) return response;

    char* location = nullptr;
    getInfo(static_cast<CURL*>(handle_), CURLINFO_REDIRECT_URL, "CURLINFO_REDIRECT_URL", &location);
    if (!location || !*location) return response;
    if (redirects == request.redirectLimit)
      throw TransportError(failureAt(request.url,
                                     "too many redirects (more than " + std::to_string(request.redirectLimit) + ")",
                                     secrets_));
    std::string next = location;
    if (isDowngrade(url, next)) throw TransportError(downgradeRefusal(url, next, secrets_));
    dropOriginBoundHeaders(headers, request.originBoundHeaders, request.url, next);
    url = next;
    if (request.body) request.body->rewind();
  }
}

std::optional<HttpResponse> HttpClient::perform(const HttpRequest& request, const std::string& url,
                                                const HeaderMap& headers, const Progress& progress,
                                                bool freshConnection) {
  if (!handle_) {
    ensureGlobalInit();
    handle_ = curl_easy_init();
    if (!handle_) throw TransportError("cannot create a libcurl handle");
  }
  CURL* curl = static_cast<CURL*>(handle_);
  curl_easy_reset(curl);  // keeps the connection cache, drops the previous request's options

  Exchange exchange;
  exchange.request = &request;
  exchange.secrets = &secrets_;
  exchange.curl = curl;
  exchange.progress = &progress;
  exchange.response.url = url;
  const HeaderLines lines = headerLines(headers);
  // The proxy is chosen here, from the settings read once, and handed over as the one to use.
  const std::optional<std::string> proxy = proxyFor(url, proxies_);
  prepareConnection(curl, url, proxy, trust_, freshConnection);
  prepareExchange(curl, exchange, lines.get());

  CURLcode result = curl_easy_perform(curl);
  // The buffer lives in this frame, and the handle outlives it. Left unchecked on purpose: clearing it
  // can't fail, and a throw here would hide the request's own outcome.
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
  if (exchange.failure) std::rethrow_exception(exchange.failure);
  if (!freshConnection && cutOnReusedConnection(curl, result, exchange)) return std::nullopt;
  throwIfFailed(curl, result, exchange, url, proxy, secrets_);
  HttpResponse response = answerOf(curl, exchange);
  if (proxy && forwardedThrough(url, *proxy)) {
    // 407 asks for the proxy's own credentials: no service behind a proxy can have sent it. Sending
    // on would hand every later file, and the key, to a proxy that refuses to pass them.
    if (response.status == 407)
      throw TransportError(
          failureAtProxy(*proxy, url, proxyAnswered(response.status, response.reason, secrets_), secrets_));
    response.forwardedBy = proxy;
  }
  return response;
}

}  // namespace lomars
