#include "storage/answer.h"

#include <nlohmann/json.hpp>

#include <optional>

#include "errors.h"
#include "storage/display_url.h"
#include "storage/media_type.h"
#include "storage/shown_text.h"
#include "storage/text_decoding.h"

namespace lomars {

namespace {

using Json = nlohmann::ordered_json;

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

std::optional<Json> parseJson(const std::string& text) {
  Json value = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

AnswerError malformed(const HttpResponse& response, const std::string& what) {
  return AnswerError(shownText(withoutUserinfo(response.url) + ": malformed answer (HTTP " +
                               std::to_string(response.status) + "): " + what));
}

constexpr int maxDepth = 256;

// Thrown where the nesting is found, which doesn't know the answer; storageErrorFrom turns it into an
// AnswerError that names the URL like every other.
struct NestedTooDeeply {};

void appendValueText(const Json& value, std::string& out, int depth);

// A JSON object as the service's message would read: {name: value, ...}, without quotes.
void appendObjectText(const Json& object, std::string& out, int depth) {
  out += '{';
  bool first = true;
  for (const auto& [name, value] : object.items()) {
    if (!first) out += ", ";
    first = false;
    out += name;
    out += ": ";
    appendValueText(value, out, depth + 1);
  }
  out += '}';
}

void appendValueText(const Json& value, std::string& out, int depth) {
  if (depth > maxDepth) throw NestedTooDeeply{};
  if (value.is_string()) {
    out += value.get_ref<const std::string&>();
  } else if (value.is_object()) {
    appendObjectText(value, out, depth);
  } else if (value.is_array()) {
    out += '[';
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (i > 0) out += ", ";
      appendValueText(value[i], out, depth + 1);
    }
    out += ']';
  } else {
    out += value.dump();  // numbers, true, false, null
  }
}

// A member that must be text when present; null counts as absent.
std::optional<std::string> textMember(const HttpResponse& response, const Json& object,
                                      const char* name) {
  auto it = object.find(name);
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (!it->is_string())
    throw malformed(response, std::string("member \"") + name + "\" is neither text nor null");
  return it->get<std::string>();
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

std::string objectKeyFrom(const HttpResponse& response) {
  std::string text = answerText(response);
  std::optional<Json> value = parseJson(text);
  if (!value)
    throw FormatError("The answer from " + shownText(withoutUserinfo(response.url)) + " is not valid JSON.", text);
  if (!value->is_object()) throw malformed(response, "not a JSON object");
  auto key = value->find("Key");
  if (key == value->end() || !key->is_string())
    throw malformed(response, "no text member \"Key\"");
  return key->get<std::string>();
}

StorageError storageErrorFrom(const HttpResponse& response) {
  std::string text = answerText(response);
  const std::string status = std::to_string(response.status);
  std::optional<Json> value = parseJson(text);
  if (!value) return StorageError(shownText(text), std::nullopt, status);
  if (!value->is_object()) throw malformed(response, "not a JSON object");

  std::optional<std::string> message = textMember(response, *value, "message");
  std::optional<std::string> error = textMember(response, *value, "error");
  std::optional<std::string> statusCode = textMember(response, *value, "statusCode");
  if (!message) {
    message.emplace();
    try {
      appendObjectText(*value, *message, 0);
    } catch (const NestedTooDeeply&) {
      throw malformed(response, "JSON nested too deeply");
    }
  }
  return StorageError(shownText(*message), std::move(error), statusCode.value_or(status));
}

}  // namespace lomars
