#include "storage/answer.h"

#include <optional>

#include "errors.h"
#include "storage/answer_json.h"
#include "storage/media/media_type.h"
#include "http/proxy_failure.h"
#include "text/display_url.h"
#include "text/shown_text.h"
#include "text/text_decoding.h"

namespace lomars {

namespace {

enum class Charset { utf8, latin1, ascii };

Charset charsetNamed(const std::string& name) {
  static const char* const utf8Names[] = {"utf-8", "csutf8"};
  static const char* const asciiNames[] = {
      "iso-ir-6", "ansi_x3.4-1968", "ansi_x3.4-1986", "iso_646.irv:1991", "iso646-us", "us-ascii",
      "us",       "ibm367",         "cp367",          "csascii",          "ascii"};
  for (const char* n : utf8Names)
    if (name == n) return Charset::utf8;
  for (const char* n : asciiNames)
    if (name == n) return Charset::ascii;
  return Charset::latin1;  // the nine ISO-8859-1 names, and every name we don't know
}

AnswerError malformed(const HttpResponse& response, const std::string& what, const KnownSecrets& secrets) {
  return AnswerError(shownText(withoutUserinfo(response.url) + ": malformed answer (HTTP " +
                                   std::to_string(response.status) + "): " + what,
                               secrets));
}

// A member that must be text when present; null counts as absent.
std::optional<std::string> textMember(const HttpResponse& response, const AnswerJson& object, const char* name,
                                      const KnownSecrets& secrets) {
  const AnswerMember* member = object.member(name);
  if (!member || member->kind == AnswerMember::Kind::null) return std::nullopt;
  if (member->kind != AnswerMember::Kind::text)
    throw malformed(response, std::string("member \"") + name + "\" is neither text nor null", secrets);
  return member->shown;
}

// A refusal's words, or, where it says nothing (an empty body, as from a load balancer with no healthy
// server behind it, or an empty message), the status line's: an empty line would say nothing at all.
std::string orStatus(const std::string& words, const HttpResponse& response) {
  if (words.find_first_not_of(" \t\r\n") != std::string::npos) return words;
  std::string said = std::to_string(response.status);
  if (!response.reason.empty()) said += " " + response.reason;
  return said + " (the service sent no message)";
}

// An answer that came through a forward proxy may be the proxy's own: a proxy that can't or won't
// pass a request on answers in the service's place (a 502 page, a 403 of a filter, a login page). The
// service's answers are JSON, its refusals an object with at least one of "statusCode", "error" and
// "message" (the gateway in front of it gives "message" alone); a proxy's pages are HTML or text. An
// answer without that shape is taken for the proxy's, and stops the run: the next file would go to
// the same proxy, key and all, and be refused the same way.
void stopIfProxyAnswered(const HttpResponse& response, const std::optional<AnswerJson>& value,
                         const KnownSecrets& secrets) {
  if (!response.forwardedBy) return;
  const bool success = response.status >= 200 && response.status <= 299;
  const bool serviceShaped =
      value && (success || (value->isObject && (value->member("statusCode") || value->member("error") ||
                                                value->member("message"))));
  if (!serviceShaped)
    throw TransportError(
        failureAtProxy(*response.forwardedBy, response.url, proxyAnswered(response.status, response.reason, secrets),
                       secrets));
}

// The answer's JSON, if it is JSON; none when it isn't, or when its text can't be decoded and it came
// through a forward proxy (the proxy's page, to be reported as such, not as malformed).
std::optional<AnswerJson> jsonOf(const HttpResponse& response, std::string& text) {
  try {
    text = answerText(response);
  } catch (const FormatError&) {
    if (!response.forwardedBy) throw;
    return std::nullopt;
  }
  return readAnswerJson(text);
}

}  // namespace

std::string answerText(const HttpResponse& response) {
  std::optional<std::string> contentType = response.headers.get("content-type");
  if (!contentType) return decodeLatin1(response.body);
  MediaDescriptor type = parseMediaDescriptor(*contentType);
  std::optional<std::string> charset = type.parameter("charset");
  switch (charset ? charsetNamed(toLowerAscii(*charset)) : Charset::latin1) {
    case Charset::utf8: return decodeUtf8(response.body);
    case Charset::ascii: return decodeAscii(response.body);
    case Charset::latin1: break;
  }
  return decodeLatin1(response.body);
}

std::string objectKeyFrom(const HttpResponse& response, const KnownSecrets& secrets) {
  std::string text;
  std::optional<AnswerJson> value = jsonOf(response, text);
  stopIfProxyAnswered(response, value, secrets);
  if (!value)
    throw FormatError("The answer from " + shownText(withoutUserinfo(response.url), secrets) + " is not valid JSON.",
                      text);
  if (!value->isObject) throw malformed(response, "not a JSON object", secrets);
  const AnswerMember* key = value->member("Key");
  if (!key || key->kind != AnswerMember::Kind::text) throw malformed(response, "no text member \"Key\"", secrets);
  return key->shown;
}

StorageError storageErrorFrom(const HttpResponse& response, const KnownSecrets& secrets) {
  std::string text;
  std::optional<AnswerJson> value = jsonOf(response, text);
  stopIfProxyAnswered(response, value, secrets);
  const std::string status = std::to_string(response.status);
  if (!value) return StorageError(shownText(orStatus(text, response), secrets), std::nullopt, status);
  if (!value->isObject) throw malformed(response, "not a JSON object", secrets);

  std::optional<std::string> message = textMember(response, *value, "message", secrets);
  std::optional<std::string> error = textMember(response, *value, "error", secrets);
  std::optional<std::string> statusCode = textMember(response, *value, "statusCode", secrets);
  if (!message) {
    message = value->shown();
    if (!message) throw malformed(response, "JSON nested too deeply", secrets);
  }
  return StorageError(shownText(orStatus(*message, response), secrets), std::move(error),
                      statusCode.value_or(status));
}

}  // namespace lomars
