// The service's answers, as the tool decodes them: charset, JSON, the refusal's StorageError and a
// success's "Key". The input is taken apart as
//   byte 0      status: 100 * (1 + b % 5) + b / 10, so every class from 1xx to 5xx turns up;
//               (b / 5) % 2 says whether there is a content type at all
//   up to '\n'  the content-type value (when there is one)
//   the rest    the body
// Each function may refuse with FormatError or AnswerError; anything else escaping is a bug, and so
// is text handed on that isn't UTF-8, or a message that isn't one line.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "errors.h"
#include "fuzz_check.h"
#include "storage/answer.h"
#include "text/text_decoding.h"

namespace lomars::fuzz {
namespace {

HttpResponse responseFrom(const std::uint8_t* data, std::size_t size) {
  HttpResponse response;
  response.url = "https://abcdefghijklmnop.supabase.co/storage/v1/object/lomar/a.png";
  if (size == 0) return response;
  const unsigned first = data[0];
  response.status = static_cast<int>(100 * (1 + first % 5) + first / 10);
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  if ((first / 5) % 2 == 1) {
    const std::size_t end = rest.find('\n');
    response.headers.set("content-type", rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  response.body = std::string(rest);
  return response;
}

bool isUtf8(const std::string& text) {
  try {
    decodeUtf8(text);
    return true;
  } catch (const FormatError&) {
    return false;
  }
}

// Shown text holds no C0 control and no DEL, line feeds included.
bool isOneLine(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  return true;
}

void check(const HttpResponse& response) {
  bool decodes = false;
  try {
    const std::string text = answerText(response);
    decodes = true;
    require(isUtf8(text), "answerText() gives UTF-8");
    require(text.size() >= response.body.size(), "decoding drops no byte");
  } catch (const FormatError&) {
  }

  try {
    const std::string key = objectKeyFrom(response, {});
    require(decodes, "a key only comes from a body that decodes");
    require(isUtf8(key), "the key is UTF-8");
  } catch (const FormatError&) {
  } catch (const AnswerError& e) {
    require(decodes, "a shape error only comes from a body that decodes");
    require(std::string_view(e.what()).find(response.url) == 0, "a shape error names the URL first");
  }

  try {
    const StorageError error = storageErrorFrom(response, {});
    require(decodes, "a refusal is only read from a body that decodes");
    require(isUtf8(error.message), "the refusal's message is UTF-8");
    require(isOneLine(error.message), "the refusal's message is one line without controls");
    require(!error.error || isUtf8(*error.error), "the refusal's kind is UTF-8");
    require(isUtf8(error.statusCode), "the refusal's status code is UTF-8");
  } catch (const FormatError&) {
  } catch (const AnswerError& e) {
    require(decodes, "a shape error only comes from a body that decodes");
    require(std::string_view(e.what()).find(response.url) == 0, "a shape error names the URL first");
  }
}

}  // namespace
}  // namespace lomars::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  lomars::fuzz::check(lomars::fuzz::responseFrom(data, size));
  return 0;
}
