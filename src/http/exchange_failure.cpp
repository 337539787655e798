#include "http/exchange_failure.h"

#include <optional>

#include "errors.h"
#include "http/proxy_failure.h"
#include "http/tls_library.h"
#include "text/shown_text.h"

namespace lomars {

namespace {

// libcurl 8.6 and later say CURLE_TOO_LARGE (100) where older releases said CURLE_OUT_OF_MEMORY for a
// line past their limit; compared by number, as a build against older headers may run with a newer
// library.
bool tooLongForLibcurl(CURLcode result) {
  return result == CURLE_OUT_OF_MEMORY || static_cast<int>(result) == 100;
}

}  // namespace

void throwIfFailed(CURL* curl, CURLcode result, const Exchange& exchange, const std::string& url,
                   const std::optional<std::string>& proxy, const KnownSecrets& secrets) {
  if (exchange.overflow == Overflow::body) throw TransportError(failureAt(url, "answer larger than 1 MiB", secrets));
  if (exchange.overflow == Overflow::header)
    throw TransportError(failureAt(url, "answer header larger than 256 KiB", secrets));
  // libcurl's words for a failure: the error buffer, which names the details, or the code's text.
  const std::string reason = exchange.errors[0] ? exchange.errors : curl_easy_strerror(result);
  // The proxy's refusal of the tunnel is no answer of the service's, cut short or not: libcurl reports
  // it as a failure to receive (7.88), which under Schannel would read as a cut below.
  if (proxy)
    if (const std::optional<std::string> refusal = refusalByProxy(curl, result, reason, secrets))
      throw TransportError(failureAtProxy(*proxy, url, *refusal, secrets));
  // Schannel reports a peer that left without closing TLS as a failure to receive, where OpenSSL
  // reads the end of the stream: an answer cut short, in the status line as after it (Schannel's
  // words can't tell that from a reset, which leaves the answer as unknown). libcurl reports a
  // connection closed cleanly in the middle of a head as a success.
  const bool cutUnderSchannel = result == CURLE_RECV_ERROR && tlsIsSchannel();
  if (result == CURLE_PARTIAL_FILE || cutUnderSchannel || (result == CURLE_OK && !exchange.head.complete())) {
    const std::string how = result == CURLE_OK ? "the connection closed before the end of its head" : reason;
    throw TransportError(failureAt(url, "the answer was cut short (" + how + ")", secrets));
  }
  // libcurl counts only whole lines of a head as an answer: a connection closed inside the status line
  // is its "Empty reply from server", though the answer may well have begun.
  if (result == CURLE_GOT_NOTHING)
    throw TransportError(
        failureAt(url, "the answer was cut short (the connection closed before a whole status line came)", secrets));
  // A line of the head longer than libcurl keeps (100 KiB) fails to be stored, and libcurl says only
  // "Out of memory" or "A value or data field grew larger than allowed"; the answer is at fault, not the
  // machine.
  if (tooLongForLibcurl(result) && !exchange.head.complete())
    throw AnswerError(failureAt(url,
                                "malformed answer: a line of its head is longer than " +
                                    std::to_string(CURL_MAX_HTTP_HEADER / 1024) + " KiB",
                                secrets));
  if (result == CURLE_OK) return;
  if (failedAtProxy(curl, result, url, proxy))
    throw TransportError(failureAtProxy(*proxy, url, shownText(reason, secrets), secrets));
  throw TransportError(failureAt(url, reason, secrets));
}

}  // namespace lomars
