/*
 * Callbacks that libcurl calls during one transfer, all working on the same Exchange passed as
 * their user pointer. Body bytes go out through readBody, and answer lines come in through
 * collectHeader to the AnswerHead, while collectBody gathers the answer's body under a size limit.
 * handedOut counts what libcurl has taken of the body; bodySent and reportProgress both cap
 * libcurl's own count with it. When libcurl starts the request over, seekBody resets that count
 * and the head together.
 */
#include "http/exchange.h"

#include <algorithm>
#include <cstdio>

#include "errors.h"
#include "http/curl_options.h"
#include "text/display_url.h"
#include "text/shown_text.h"

namespace lomars {

namespace {

// Bytes handed out may still wait in libcurl's buffer, so the smaller count holds: 65536 handed
// out and 16384 uploaded gives 16384. After a rewind handedOut is 0, and so is the result.
std::uint64_t sentOf(std::uint64_t handedOut, curl_off_t uploaded) {
  return std::min<std::uint64_t>(handedOut, static_cast<std::uint64_t>(uploaded));
}

void addHeaderLine(Exchange& exchange, std::string_view line) {
  // Taken before add(), so that the length is checked once, at the blank line ending the final
  // head, and not again for each trailer.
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

}  // namespace

std::string failureAt(const std::string& url, const std::string& reason, const KnownSecrets& secrets) {
  return shownText(withoutUserinfo(url) + ": " + reason, secrets);
}

std::uint64_t bodySent(CURL* curl, std::uint64_t handedOut) {
  curl_off_t uploaded = 0;
  getInfo(curl, CURLINFO_SIZE_UPLOAD_T, "CURLINFO_SIZE_UPLOAD_T", &uploaded);
  return sentOf(handedOut, uploaded);
}

size_t readBody(char* buffer, size_t size, size_t count, void* data) {
  auto* exchange = static_cast<Exchange*>(data);
  // A failed read must give the abort code: libcurl would take 0 as the end of the body.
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
  // The body never grows past the limit, so the subtraction can't wrap.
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

// A nonzero result makes libcurl abort the transfer.
int reportProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded) {
  auto* exchange = static_cast<Exchange*>(user);
  return exchange->guarded<int>(1, [&] {
    (*exchange->progress)(sentOf(exchange->handedOut, uploaded), exchange->request->contentLength);
    return 0;
  });
}

}  // namespace lomars
