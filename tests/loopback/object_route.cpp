/*
 * Splits a storage request target into bucket and object name, and checks names against the
 * allowed characters.
 */
#include "loopback/object_route.h"

#include <cstring>

#include "loopback/text.h"

namespace lomars::testing::loopback {
namespace {

constexpr std::string_view kPrefix = "/storage/v1/object/";

}  // namespace

std::optional<ObjectRoute> parseObjectRoute(const std::string& target) {
  std::string_view path(target);
  path = path.substr(0, path.find_first_of("?#"));
  if (path.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
  path.remove_prefix(kPrefix.size());
  std::size_t slash = path.find('/');
  // A non-empty bucket and a slash after it are both needed; "docs/" still yields a route, with an
  // empty rawName.
  if (slash == std::string_view::npos || slash == 0) return std::nullopt;
  auto bucket = percentDecode(path.substr(0, slash));
  if (!bucket) return std::nullopt;
  ObjectRoute route{*bucket, std::string(path.substr(slash + 1)), std::nullopt};
  route.name = percentDecode(route.rawName);
  return route;
}

bool isValidObjectName(const std::string& name) {
  if (name.empty()) return false;
  for (char c : name) {
    bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    // strchr also finds the terminating NUL of its string, so '\0' would pass as allowed without
    // its own test.
    if (!alnum && (c == '\0' || std::strchr("_/!-.*'()&$@=;:+,? ", c) == nullptr)) return false;
  }
  return true;
}

}  // namespace lomars::testing::loopback
