/*
 * Splits the target of an object-storage request into bucket and object name, undoes percent
 * escapes, and checks a decoded name against a fixed character set. parseObjectRoute does not call
 * isValidObjectName, so a parsed route may still carry a name which that check rejects, such as an
 * empty one.
 */
#include "support/object_route.h"

#include <cstring>

namespace lomars::testing::loopback {
namespace {

constexpr std::string_view kPrefix = "/storage/v1/object/";

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::string> percentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    int high = hexValue(text[i + 1]);
    int low = hexValue(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

std::optional<ObjectRoute> parseObjectRoute(const std::string& target) {
  std::string_view path(target);
  path = path.substr(0, path.find_first_of("?#"));
  if (path.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
  path.remove_prefix(kPrefix.size());
  std::size_t slash = path.find('/');
  if (slash == std::string_view::npos || slash == 0) return std::nullopt;
  // The split comes before the decoding, so an escaped %2F in the bucket doesn't end it. For
  // /storage/v1/object/pics/a%20b?x=1 the bucket is "pics", rawName "a%20b" and name "a b".
  auto bucket = percentDecode(path.substr(0, slash));
  if (!bucket) return std::nullopt;
  ObjectRoute route{*bucket, std::string(path.substr(slash + 1)), std::nullopt};
  // A bad escape here leaves name as nullopt but keeps the route, whereas one in the bucket
  // rejects the target.
  route.name = percentDecode(route.rawName);
  return route;
}

bool isValidObjectName(const std::string& name) {
  if (name.empty()) return false;
  for (char c : name) {
    bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    // strchr also matches the zero that ends its list, so a NUL byte has to be ruled out first.
    if (!alnum && (c == '\0' || std::strchr("_/!-.*'()&$@=;:+,? ", c) == nullptr)) return false;
  }
  return true;
}

}  // namespace lomars::testing::loopback
