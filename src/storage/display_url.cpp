#include "storage/display_url.h"

namespace lomars {

namespace {

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool isSchemeChar(char c) {
  return isAsciiLetter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// Where the authority starts: after "scheme://" and any further slashes, or 0 when the text has no
// scheme followed by "://".
std::size_t authorityStart(std::string_view url) {
  std::size_t i = 0;
  if (url.empty() || !isAsciiLetter(url[0])) return 0;
  while (i < url.size() && isSchemeChar(url[i])) ++i;
  if (url.substr(i, 3) != "://") return 0;
  i += 3;
  while (i < url.size() && url[i] == '/') ++i;
  return i;
}

// The position just past the userinfo's "@", or npos when the authority holds none. The last "@"
// counts: parsers disagree on which one ends the userinfo, and the last one hides the most.
std::size_t userinfoEnd(std::string_view url) {
  std::size_t start = authorityStart(url);
  std::size_t end = url.find_first_of("/?#", start);
  std::string_view authority = url.substr(start, end == std::string_view::npos ? url.npos : end - start);
  std::size_t at = authority.rfind('@');
  return at == std::string_view::npos ? std::string_view::npos : start + at + 1;
}

}  // namespace

std::string withoutUserinfo(std::string_view url) {
  std::size_t end = userinfoEnd(url);
  if (end == std::string_view::npos) return std::string(url);
  return std::string(url.substr(0, authorityStart(url))) + std::string(url.substr(end));
}

}  // namespace lomars
