/*
 * Sends HTTP requests through one libcurl handle, created on first use and kept for later
 * requests. send runs the redirect loop itself and calls perform once for each hop, with its own
 * copies of the URL and headers. perform sets every option afresh and runs the transfer, during
 * which libcurl calls back into the free functions here. These share an Exchange, which carries
 * the request in and brings the response, or a failure of the body, back out.
 */
#include "storage/http_client.h"

#include <curl/curl.h>

#include <cstdlib>
#include <exception>
#include <memory>

#include "errors.h"
#include "storage/display_url.h"

namespace lomars {

namespace {

// Lives on perform's stack and reaches the callbacks as their user pointer, so it has to outlast
// curl_easy_perform.
struct Exchange {
  const HttpRequest* request = nullptr;
  const Progress* progress = nullptr;
  HttpResponse response;
  std::exception_ptr bodyFailure;
  char errors[CURL_ERROR_SIZE] = {};
};

// An exception must not unwind through libcurl's C frames. It is parked in the exchange, the
// transfer is aborted, and perform throws it again once libcurl has returned.
size_t readBody(char* buffer, size_t size, size_t count, void* data) {
  auto* exchange = static_cast<Exchange*>(data);
  try {
    return exchange->request->body->read(buffer, size * count);
  } catch (...) {
    exchange->bodyFailure = std::current_exception();
    return CURL_READFUNC_ABORT;
  }
}

size_t collectBody(char* data, size_t size, size_t count, void* user) {
  static_cast<Exchange*>(user)->response.body.append(data, size * count);
  // Reports the whole block as taken; any other count would make libcurl fail the transfer with a
  // write error.
  return size * count;
}

std::string_view trimmed(std::string_view text) {
  const char* space = " \t\r\n";
  std::size_t first = text.find_first_not_of(space);
  if (first == std::string_view::npos) return {};
  // At least one other character exists here, so the second search can't fail. For " a b\r\n" it
  // finds 3, first is 1, and the length is 3.
  return text.substr(first, text.find_last_not_of(space) - first + 1);
}

// libcurl passes one complete header line at a time, including the status line and the blank line
// that ends the headers. The blank line has no colon and is skipped.
size_t collectHeader(char* data, size_t size, size_t count, void* user) {
  auto* exchange = static_cast<Exchange*>(user);
  std::string_view line(data, size * count);
  // A new status line starts a new answer (after a 100 Continue, say): earlier fields don't belong.
  if (line.substr(0, 5) == "HTTP/") {
    exchange->response.headers = HeaderMap();
    return size * count;
  }
  std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return size * count;
  std::string name = toLowerAscii(trimmed(line.substr(0, colon)));
  std::string_view value = trimmed(line.substr(colon + 1));
  HeaderMap& headers = exchange->response.headers;
  // A repeated field is joined to the earlier value with a comma: Vary: A followed by Vary: B is
  // stored as A,B. get returns a copy, so previous stays valid while set overwrites the entry.
  if (auto previous = headers.get(name))
    headers.set(name, *previous + "," + std::string(value));
  else
    headers.set(name, value);
  return size * count;
}

// The total comes from the request's declared length, not from libcurl's own counts. Returning
// anything but 0 would abort the transfer.
int reportProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t sent) {
  auto* exchange = static_cast<Exchange*>(user);
  (*exchange->progress)(static_cast<std::uint64_t>(sent), exchange->request->contentLength);
  return 0;
}

struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

bool isFollowedRedirect(int status) {
  // 303 asks for a GET elsewhere, which would turn an upload into a download; it is handed back as
  // the answer instead. The others are followed with the same method and body.
  return status == 301 || status == 302 || status == 307 || status == 308;
}

void ensureGlobalInit() {
  // Runs once per process, on the first call. The result is kept, so after a failure later calls
  // throw as well.
  static const CURLcode result = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (result != CURLE_OK)
    throw TransportError(std::string("cannot initialise libcurl: ") + curl_easy_strerror(result));
}

}  // namespace

std::string originOf(const std::string& url) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), curl_url_cleanup);
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return {};
  auto part = [&](CURLUPart which, unsigned flags) {
    char* text = nullptr;
    std::string out;
    if (curl_url_get(parsed.get(), which, &text, flags) == CURLUE_OK && text) out = text;
    curl_free(text);
    return out;
  };
  // Filling in the default port makes an https URL without a port equal to one that spells out
  // 443. Path, query and userinfo play no part in the comparison.
  return toLowerAscii(part(CURLUPART_SCHEME, 0) + "://" + part(CURLUPART_HOST, 0) + ":" +
                      part(CURLUPART_PORT, CURLU_DEFAULT_PORT));
}

HttpClient::~HttpClient() {
  if (handle_) curl_easy_cleanup(static_cast<CURL*>(handle_));
}

HttpResponse HttpClient::send(const HttpRequest& request, const Progress& progress) {
  std::string url = request.url;
  HeaderMap headers = request.headers;
  // Each hop is compared with the first URL's origin. Headers removed on leaving it stay removed,
  // even if a later redirect leads back.
  const std::string origin = originOf(url);
  for (int redirects = 0;; ++redirects) {
    HttpResponse response = perform(request, url, headers, progress);
    if (request.redirectLimit == 0 || !isFollowedRedirect(response.status)) return response;

    char* location = nullptr;
    // With automatic following off, libcurl reports here the absolute URL it would have gone to.
    // The string belongs to the handle, so it is copied into next before perform resets that
    // handle.
    curl_easy_getinfo(static_cast<CURL*>(handle_), CURLINFO_REDIRECT_URL, &location);
    if (!location || !*location) return response;
    // With a limit of 5, five redirects are followed, and the sixth request throws if its answer
    // is yet another one.
    if (redirects == request.redirectLimit)
      throw TransportError(withoutUserinfo(request.url) + ": too many redirects (more than " +
                           std::to_string(request.redirectLimit) + ")");
    std::string next = location;
    if (originOf(next) != origin)
      for (const std::string& name : request.originBoundHeaders) headers.remove(name);
    url = next;
    // The previous hop may have consumed some or all of the body, and the next one must send it
    // from its first byte.
    if (request.body) request.body->rewind();
  }
}

HttpResponse HttpClient::perform(const HttpRequest& request, const std::string& url,
                                 const HeaderMap& headers, const Progress& progress) {
  if (!handle_) {
    ensureGlobalInit();
    handle_ = curl_easy_init();
    if (!handle_) throw TransportError("cannot create a libcurl handle");
  }
  CURL* curl = static_cast<CURL*>(handle_);
  curl_easy_reset(curl);  // keeps the connection cache, drops the previous request's options

  Exchange exchange;
  exchange.request = &request;
  exchange.progress = &progress;
  exchange.response.url = url;

  std::unique_ptr<curl_slist, SlistDeleter> list;
  auto add = [&](const std::string& line) {
    // On failure the old list is untouched and still owned. On success a non-empty list keeps its
    // head, so reset without release would free the very list that was just extended.
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    if (!grown) throw std::bad_alloc();
    list.release();
    list.reset(grown);
  };
  // libcurl reads a name with nothing after its colon as an order to drop that header. A trailing
  // semicolon is its way to send one with an empty value.
  for (const auto& [name, value] : headers.entries())
    add(value.empty() ? name + ";" : name + ": " + value);
  // The body length is declared up front; waiting for a 100 Continue would only add a round trip.
  add("Expect:");

  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, exchange.errors);
  // libcurl doesn't copy this list, so it must live until the transfer is over.
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list.get());
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);  // followed above, to keep credentials home
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, collectHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &exchange);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collectBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &exchange);
  // An empty variable counts as unset and leaves libcurl's default certificate locations in force.
  if (const char* caFile = std::getenv("SSL_CERT_FILE"); caFile && *caFile)
    curl_easy_setopt(curl, CURLOPT_CAINFO, caFile);
  if (const char* caDir = std::getenv("SSL_CERT_DIR"); caDir && *caDir)
    curl_easy_setopt(curl, CURLOPT_CAPATH, caDir);

  if (request.body) {
    // With no POSTFIELDS set, libcurl takes the body from the read callback, and the size given
    // here becomes the Content-Length.
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(request.contentLength));
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, readBody);
    curl_easy_setopt(curl, CURLOPT_READDATA, &exchange);
    curl_easy_setopt(curl, CURLOPT_UPLOAD_BUFFERSIZE, 1L << 20);
  }
  // Replaces only the method word on the request line; whether a body is sent still depends on the
  // options above.
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  if (progress) {
    // Progress reporting is off by default, and the callback would not be called without this.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, reportProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &exchange);
  }

  CURLcode result = curl_easy_perform(curl);
  // The array ends with this call while the handle lives on, so libcurl must not keep its address.
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
  // Comes before the result check, or the caller would get libcurl's general abort error instead
  // of the real cause.
  if (exchange.bodyFailure) std::rethrow_exception(exchange.bodyFailure);
  if (result != CURLE_OK) {
    // libcurl may fail without writing a message, so the code's standard text stands in. An HTTP
    // error status such as 404 is no failure here and is returned as a response.
    std::string reason = exchange.errors[0] ? exchange.errors : curl_easy_strerror(result);
    throw TransportError(withoutUserinfo(url) + ": " + reason);
  }
  // libcurl writes a long through this pointer, so the int field can't be passed directly.
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  exchange.response.status = static_cast<int>(status);
  return std::move(exchange.response);
}

}  // namespace lomars
