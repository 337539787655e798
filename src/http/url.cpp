#include "http/url.h"

#include <curl/curl.h>

#include <memory>
#include <new>

#include "errors.h"
#include "text/ascii.h"
#include "text/display_url.h"
#include "text/shown_text.h"

namespace lomars {

namespace {

using ParsedUrl = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;

// `url` read by libcurl; null only when libcurl has no memory for it. `code` says whether it parsed.
ParsedUrl parseUrl(const std::string& url, CURLUcode& code) {
  ParsedUrl parsed(curl_url(), curl_url_cleanup);
  code = parsed ? curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) : CURLUE_OUT_OF_MEMORY;
  return parsed;
}

std::string part(CURLU* parsed, CURLUPart which, unsigned flags) {
  char* text = nullptr;
  std::string out;
  if (curl_url_get(parsed, which, &text, flags) == CURLUE_OK && text) out = text;
  curl_free(text);
  return out;
}

}  // namespace

void checkUrl(const std::string& url) {
  CURLUcode code = CURLUE_OK;
  ParsedUrl parsed = parseUrl(url, code);
  if (!parsed) throw std::bad_alloc();
  if (code != CURLUE_OK) {
    // The base URL is a setting, and may hold anything: shown as one line, as network text is.
    std::string shown = escapedControls(withoutUserinfo(url));
    throw FormatError("Invalid URL " + shown + ": " + curl_url_strerror(code) + ".", shown);
  }
}

std::string originOf(const std::string& url) {
  CURLUcode code = CURLUE_OK;
  ParsedUrl parsed = parseUrl(url, code);
  if (!parsed || code != CURLUE_OK) return {};
  return toLowerAscii(part(parsed.get(), CURLUPART_SCHEME, 0) + "://" + part(parsed.get(), CURLUPART_HOST, 0) +
                      ":" + part(parsed.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT));
}

std::string asciiHostOf(const std::string& url) {
#ifdef CURLU_PUNYCODE
  // A library older than its headers ignores the flag it doesn't know, and gives the host as written.
  constexpr unsigned kAscii = CURLU_PUNYCODE;
#else
  constexpr unsigned kAscii = 0;
#endif
  CURLUcode code = CURLUE_OK;
  ParsedUrl parsed = parseUrl(url, code);
  if (!parsed || code != CURLUE_OK) return {};
  return part(parsed.get(), CURLUPART_HOST, kAscii);
}

bool isHttps(const std::string& url) { return originOf(url).rfind("https://", 0) == 0; }

}  // namespace lomars
