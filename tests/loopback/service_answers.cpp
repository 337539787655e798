/*
 * Builds the answers a loopback server sends, each holding an HTTP status, a content type and a
 * finished body. Refusals are put together by error(), except noApiKey(), whose body is a fixed
 * literal. Both error() and stored() serialise through dump(), so a quoted name cannot break the
 * JSON. Nothing is kept from one call to the next.
 */
#include "loopback/service_answers.h"

#include <openssl/rand.h>

#include <nlohmann/json.hpp>
#include <stdexcept>

namespace lomars::testing::loopback {
namespace {

constexpr const char* kJson = "application/json; charset=utf-8";

// Names may hold bytes that are not UTF-8 (they are refused, and the refusal quotes them);
// replacing those keeps the answer valid JSON.
std::string dump(const nlohmann::ordered_json& value) {
  // Indent -1 puts the whole object on one line; the library's default error handler would throw
  // on a bad byte.
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// Version 4, lower-case hex.
std::string randomUuid() {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("RAND_bytes failed");
  // Keeps the low four bits and forces the high ones: 0xa7 becomes 0x47.
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40);   // version 4
  // Forces the top two bits to 10, so 0xff becomes 0xbf and the fourth group starts with 8, 9, a
  // or b.
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);   // RFC 4122 variant
  static const char* const kHex = "0123456789abcdef";
  std::string text;
  for (int i = 0; i < 16; ++i) {
    // Gives groups of 8-4-4-4-12 digits, 36 characters in all.
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += kHex[bytes[i] >> 4];
    text += kHex[bytes[i] & 15];
  }
  return text;
}

}  // namespace

namespace answers {

Answer error(int httpStatus, const std::string& statusCode, const std::string& errorText,
             const std::string& message, const std::string& code) {
  // ordered_json keeps insertion order; plain json would sort the members and put "code" first.
  nlohmann::ordered_json body;
  body["statusCode"] = statusCode;
  body["error"] = errorText;
  body["message"] = message;
  body["code"] = code;
  return Answer{httpStatus, kJson, dump(body), {}};
}

Answer stored(const std::string& key) {
  nlohmann::ordered_json body;
  body["Id"] = randomUuid();
  body["Key"] = key;
  return Answer{200, kJson, dump(body), {}};
}

Answer duplicate() { return error(400, "409", "Duplicate", "The resource already exists", "KeyAlreadyExists"); }

Answer noApiKey() { return Answer{401, "application/json", R"({"message":"No API key found in request"})", {}}; }

Answer unauthorized() { return error(400, "403", "Unauthorized", "invalid signature", "AccessDenied"); }

Answer invalidJws() { return error(400, "403", "Unauthorized", "Invalid Compact JWS", "InvalidJWT"); }

Answer bucketNotFound() { return error(400, "404", "Bucket not found", "Bucket not found", "NoSuchBucket"); }

Answer invalidKey(const std::string& name) {
  return error(400, "400", "InvalidKey", "Invalid key: " + name, "InvalidKey");
}

Answer invalidRequest(const std::string& message) {
  return error(400, "400", "Invalid request", message, "InvalidRequest");
}

Answer routeNotFound(const std::string& method, const std::string& path) {
  return error(404, "404", "Not Found", "Route " + method + ":" + path + " not found", "NotFound");
}

Answer internalError(const std::string& message) {
  return error(500, "500", "Internal", message, "InternalError");
}

}  // namespace answers
}  // namespace lomars::testing::loopback
