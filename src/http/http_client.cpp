#include "http/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>

#include "errors.h"
#include "text/display_url.h"
#include "text/shown_text.h"
#include "http/answer_head.h"
#include "http/curl_options.h"
#include "http/proxy_choice.h"
#include "http/proxy_failure.h"
#include "http/redirect_policy.h"
#include "http/tls_library.h"
#include "http/trust.h"
#include "http/url.h"

namespace lomars {

namespace {

// The service's answers are a few hundred bytes of JSON; anything far beyond that is not one of its
// answers, and reading it whole would let a broken or hostile server fill the memory.
constexpr std::size_t kAnswerBodyLimit = 1 << 20;
constexpr std::size_t kAnswerHeaderLimit = 256 << 10;

// Every error text of an exchange is made here. The URL may come from a redirect, and the reason may
// quote the answer or a proxy setting (libcurl's messages do), so both are shown as network text: no
// user name or password of any URL, one line.
std::string failureAt(const std::string& url, const std::string& reason, const KnownSecrets& secrets) {
  return shownText(withoutUserinfo(url) + ": " + reason, secrets);
}

std::string downgradeRefusal(const std::string& from, const std::string& to, const KnownSecrets& secrets) {
  return failureAt(from, "refusing to follow a redirect from https to http (" + withoutUserinfo(to) + ")", secrets);
}

enum class Overflow { none, body, header };

// Body bytes on their way out: what libcurl counts as written to the connection, never more than was
// handed to it since the body last started over (its count doesn't start over with a resend).
std::uint64_t bodySent(std::uint64_t handedOut, curl_off_t uploaded) {
  return std::min<std::uint64_t>(handedOut, static_cast<std::uint64_t>(uploaded));
}

std::uint64_t bodySent(CURL* curl, std::uint64_t handedOut) {
  curl_off_t uploaded = 0;
  getInfo(curl, CURLINFO_SIZE_UPLOAD_T, "CURLINFO_SIZE_UPLOAD_T", &uploaded);
  return bodySent(handedOut, uploaded);
}

// One request's state as libcurl's callbacks see it. The callbacks run inside libcurl's C frames, so
// none of them lets an exception out: the first one is kept and rethrown once libcurl has returned.
struct Exchange {
  const HttpRequest* request = nullptr;
  const KnownSecrets* secrets = nullptr;
  const Progress* progress = nullptr;
  HttpResponse response;
  std::exception_ptr failure;
  Overflow overflow = Overflow::none;
  CURL* curl = nullptr;
  std::uint64_t handedOut = 0;   // body bytes given to libcurl since the body last started over
  // Body bytes that had gone out when the final answer's status line arrived. libcurl goes on sending
  // after an early answer on a connection that stays open, so only this tells whether the answer
  // could have seen the whole body.
  std::optional<std::uint64_t> sentWhenAnswered;
  std::size_t headerBytes = 0;
  AnswerHead head;
  char errors[CURL_ERROR_SIZE] = {};

  template <typename Result, typename Work>
  Result guarded(Result onFailure, Work work) {
    try {
      return work();
    } catch (...) {
      if (!failure) failure = std::current_exception();
      return onFailure;
    }
  }
};

size_t readBody(char* buffer, size_t size, size_t count, void* data) {
  auto* exchange = static_cast<Exchange*>(data);
  return exchange->guarded<size_t>(CURL_READFUNC_ABORT, [&] {
    std::size_t n = exchange->request->body->read(buffer, size * count);
    exchange->handedOut += n;
    return n;
  });
}

// libcurl sends a request again on a fresh connection when a kept-alive one turns out to be closed;
// it then asks for the body from its start, which is all it ever asks for.
int seekBody(void* data, curl_off_t offset, int origin) {
  auto* exchange = static_cast<Exchange*>(data);
  if (offset != 0 || origin != SEEK_SET) return CURL_SEEKFUNC_CANTSEEK;
  return exchange->guarded<int>(CURL_SEEKFUNC_FAIL, [&] {
    exchange->request->body->rewind();
    exchange->handedOut = 0;
    exchange->sentWhenAnswered.reset();  // the answer that counts comes to the request sent anew
    exchange->head = AnswerHead();
    return CURL_SEEKFUNC_OK;
  });
}

size_t collectBody(char* data, size_t size, size_t count, void* user) {
  auto* exchange = static_cast<Exchange*>(user);
  std::size_t n = size * count;
  std::string& body = exchange->response.body;
  if (n > kAnswerBodyLimit - body.size()) {
    // A short count makes libcurl stop reading at once.
    exchange->overflow = Overflow::body;
    return 0;
  }
  return exchange->guarded<size_t>(0, [&] {
    body.append(data, n);
    return n;
  });
}

void addHeaderLine(Exchange& exchange, std::string_view line) {
  const bool wasComplete = exchange.head.complete();
  switch (exchange.head.add(line)) {
    case HeadLine::notStatusLine:
      throw AnswerError(failureAt(exchange.response.url, notAStatusLine(line), *exchange.secrets));
    case HeadLine::finalStatus:
      exchange.sentWhenAnswered = bodySent(exchange.curl, exchange.handedOut);
      break;
    case HeadLine::interimStatus:
    case HeadLine::other:
      break;
  }
  if (!wasComplete && exchange.head.complete() && hasImpossibleLength(exchange.head.fields()))
    throw AnswerError(failureAt(exchange.response.url,
                                "malformed answer (HTTP " + std::to_string(exchange.head.status()) +
                                    "): its Content-Length is past 2^63 bytes",
                                *exchange.secrets));
}

size_t collectHeader(char* data, size_t size, size_t count, void* user) {
  auto* exchange = static_cast<Exchange*>(user);
  std::size_t n = size * count;
  exchange->headerBytes += n;
  if (exchange->headerBytes > kAnswerHeaderLimit) {
    exchange->overflow = Overflow::header;
    return 0;
  }
  return exchange->guarded<size_t>(0, [&] {
    addHeaderLine(*exchange, std::string_view(data, n));
    return n;
  });
}

int reportProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded) {
  auto* exchange = static_cast<Exchange*>(user);
  return exchange->guarded<int>(1, [&] {
    (*exchange->progress)(bodySent(exchange->handedOut, uploaded), exchange->request->contentLength);
    return 0;
  });
}

struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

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

  std::unique_ptr<curl_slist, SlistDeleter> list;
  auto add = [&](const std::string& line) {
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    if (!grown) throw std::bad_alloc();
    list.release();
    list.reset(grown);
  };
  for (const auto& [name, value] : headers.entries())
    add(value.empty() ? name + ";" : name + ": " + value);
  // The body length is declared up front; waiting for a 100 Continue would only add a round trip.
  add("Expect:");

  setOption(curl, CURLOPT_URL, url.c_str());
  allowOnlyHttp(curl);
  // The proxy is chosen here, from the settings read once, and handed over as the one to use; an empty
  // one and an empty exception list keep libcurl from reading the variables itself.
  const std::optional<std::string> proxy = proxyFor(url, proxies_);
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
  setOption(curl, CURLOPT_ERRORBUFFER, exchange.errors);
  setOption(curl, CURLOPT_HTTPHEADER, list.get());
  setOption(curl, CURLOPT_FOLLOWLOCATION, 0L);  // followed above, to keep credentials home
  // A proxy's answer to CONNECT is the tunnel's, not the service's: it isn't shown to the callback,
  // so the first status line the callback sees is the service's.
  setOption(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  setOption(curl, CURLOPT_HEADERFUNCTION, collectHeader);
  setOption(curl, CURLOPT_HEADERDATA, &exchange);
  setOption(curl, CURLOPT_WRITEFUNCTION, collectBody);
  setOption(curl, CURLOPT_WRITEDATA, &exchange);
  trust_.setOn(curl, url);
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
  if (progress) {
    setOption(curl, CURLOPT_NOPROGRESS, 0L);
    setOption(curl, CURLOPT_XFERINFOFUNCTION, reportProgress);
    setOption(curl, CURLOPT_XFERINFODATA, &exchange);
  }

  if (freshConnection) setOption(curl, CURLOPT_FRESH_CONNECT, 1L);

  CURLcode result = curl_easy_perform(curl);
  // The buffer lives in this frame, and the handle outlives it. Left unchecked on purpose: clearing it
  // can't fail, and a throw here would hide the request's own outcome.
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
  if (exchange.failure) std::rethrow_exception(exchange.failure);
  if (!freshConnection && cutOnReusedConnection(curl, result, exchange)) return std::nullopt;
  if (exchange.overflow == Overflow::body)
    throw TransportError(failureAt(url, "answer larger than 1 MiB", secrets_));
  if (exchange.overflow == Overflow::header)
    throw TransportError(failureAt(url, "answer header larger than 256 KiB", secrets_));
  // An answer cut short is a broken connection, whatever its status: its words can't be trusted as
  // the service's, nor its missing words read as malformed ones.
  // libcurl's words for a failure: the error buffer, which names the details, or the code's text.
  const std::string reason = exchange.errors[0] ? exchange.errors : curl_easy_strerror(result);
  // Schannel reports a peer that left without closing TLS as a failure to receive, where OpenSSL
  // reads the end of the stream: after the answer began, that is an answer cut short.
  bool cutAfterItBegan = result == CURLE_RECV_ERROR && exchange.headerBytes > 0 && tlsIsSchannel();
  if (result == CURLE_PARTIAL_FILE || cutAfterItBegan || (result == CURLE_OK && !exchange.head.complete())) {
    std::string how = result == CURLE_OK ? "the connection closed before the end of its head" : reason;
    throw TransportError(failureAt(url, "the answer was cut short (" + how + ")", secrets_));
  }
  // libcurl counts only whole lines of a head as an answer: a connection closed inside the status line
  // is its "Empty reply from server", though the answer may well have begun.
  if (result == CURLE_GOT_NOTHING)
    throw TransportError(
        failureAt(url, "the answer was cut short (the connection closed before a whole status line came)", secrets_));
  // A line of the head longer than libcurl keeps (100 KiB) fails to be stored, and libcurl says only
  // "Out of memory"; the answer is at fault, not the machine.
  if (result == CURLE_OUT_OF_MEMORY && !exchange.head.complete())
    throw AnswerError(failureAt(url,
                                "malformed answer: a line of its head is longer than " +
                                    std::to_string(CURL_MAX_HTTP_HEADER / 1024) + " KiB",
                                secrets_));
  if (result != CURLE_OK) {
    if (failedAtProxy(curl, result, url, proxy))
      throw TransportError(shownText(withoutUserinfo(*proxy) + " (the HTTPS proxy to " + withoutUserinfo(url) +
                                         "): " + reason,
                                     secrets_));
    throw TransportError(failureAt(url, reason, secrets_));
  }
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
      throw TransportError(failureAt(url,
                                     "the service answered before the whole file was sent (" + std::to_string(sent) +
                                         " of " + std::to_string(request.contentLength) + " bytes)",
                                     secrets_));
  }
  return std::move(exchange.response);
}

}  // namespace lomars
