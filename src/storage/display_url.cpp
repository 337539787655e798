#include "storage/display_url.h"

#include <algorithm>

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

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

bool isDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Where a word of free text starts: what usually stands before a URL that a message quotes.
bool startsWord(std::string_view text, std::size_t i) {
  if (i == 0) return true;
  char before = text[i - 1];
  return isSpace(before) || before == '\'' || before == '"' || before == '(' || before == '<' || before == '[' ||
         before == '=' || before == ',';
}

// The end of the userinfo ("...@") of a URL quoted in free text whose authority starts at `start`, or
// npos. Within the authority (up to "/", "?", "#" or white space) the last "@" counts, as for a URL
// alone. An authority that can't be a host and port (a colon followed by something other than a port
// number) is most likely a password holding one of those characters, unencoded; then the last "@"
// before white space ends it. Without a scheme (`bare`), only "name:password@" counts, so a mail
// address in a message stays as it is.
std::size_t credentialsEnd(std::string_view text, std::size_t start, bool bare) {
  std::size_t end = start;
  while (end < text.size() && !isSpace(text[end]) && text[end] != '/' && text[end] != '?' && text[end] != '#') ++end;
  std::string_view authority = text.substr(start, end - start);
  std::size_t at = authority.rfind('@');
  if (at != std::string_view::npos) {
    if (bare && authority.substr(0, at).find(':') == std::string_view::npos) return std::string_view::npos;
    return start + at + 1;
  }
  std::size_t colon = authority.rfind(':');
  if (bare || colon == std::string_view::npos || authority.back() == ']' || isDigits(authority.substr(colon + 1)))
    return std::string_view::npos;
  std::size_t wordEnd = end;
  while (wordEnd < text.size() && !isSpace(text[wordEnd])) ++wordEnd;
  at = text.substr(end, wordEnd - end).rfind('@');
  if (at != std::string_view::npos) return end + at + 1;
  // The password may hold white space too: then the last "@" of the line ends it. That may hide more
  // of the line than the password, never less.
  std::size_t lineEnd = std::min(text.find_first_of("\r\n", end), text.size());
  at = text.substr(end, lineEnd - end).rfind('@');
  return at == std::string_view::npos ? std::string_view::npos : end + at + 1;
}

}  // namespace

std::string withoutCredentials(std::string_view text) {
  std::string out;
  std::size_t copied = 0;  // text before this is in `out`
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i < copied) continue;
    std::size_t start = i;
    bool bare = true;
    if (isAsciiLetter(text[i]) && (i == 0 || !isSchemeChar(text[i - 1]))) {
      std::size_t k = i;
      while (k < text.size() && isSchemeChar(text[k])) ++k;
      if (text.substr(k, 3) == "://") {
        start = k + 3;
        while (start < text.size() && text[start] == '/') ++start;
        bare = false;
      }
    }
    if (bare && (!isSchemeChar(text[i]) || !startsWord(text, i))) continue;
    std::size_t end = credentialsEnd(text, start, bare);
    if (end == std::string_view::npos) continue;
    out.append(text.substr(copied, start - copied));
    copied = end;
  }
  out.append(text.substr(std::min(copied, text.size())));
  return out;
}

std::string withoutUserinfo(std::string_view url) {
  std::size_t end = userinfoEnd(url);
  if (end == std::string_view::npos) return std::string(url);
  return std::string(url.substr(0, authorityStart(url))) + std::string(url.substr(end));
}

}  // namespace lomars
