#include "text/display_url.h"

#include "text/ascii.h"

namespace lomars {

namespace {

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

// The last "@" of each word (up to white space), found once per word however many URLs in it ask.
class LastAtOfWord {
 public:
  explicit LastAtOfWord(std::string_view text) : text_(text) {}

  // The last "@" at or after `from` before the white space that ends the word holding `from`, or npos.
  std::size_t after(std::size_t from) {
    if (from >= wordEnd_) {
      wordEnd_ = from;
      lastAt_ = std::string_view::npos;
      while (wordEnd_ < text_.size() && !isSpace(text_[wordEnd_])) {
        if (text_[wordEnd_] == '@') lastAt_ = wordEnd_;
        ++wordEnd_;
      }
    }
    return lastAt_ != std::string_view::npos && lastAt_ >= from ? lastAt_ : std::string_view::npos;
  }

 private:
  std::string_view text_;
  std::size_t wordEnd_ = 0;
  std::size_t lastAt_ = std::string_view::npos;
};

// The end of the userinfo ("...@") of a URL quoted in free text whose authority starts at `start` and
// ends at `end` (the first "/", "?", "#" or white space), or npos. Within the authority the last "@"
// counts, as for a URL alone. An authority that can't be a host and port (a colon followed by
// something other than a port number) ending at "/", "?" or "#" is most likely a password holding one
// of those unencoded; then the last "@" of the word ends it.
std::size_t credentialsEnd(std::string_view text, std::size_t start, std::size_t end, LastAtOfWord& lastAt) {
  std::string_view authority = text.substr(start, end - start);
  std::size_t at = authority.rfind('@');
  if (at != std::string_view::npos) return start + at + 1;
  std::size_t colon = authority.rfind(':');
  if (colon == std::string_view::npos || authority.back() == ']' || isDigits(authority.substr(colon + 1)) ||
      end == text.size() || isSpace(text[end]))
    return std::string_view::npos;
  at = lastAt.after(end);
  return at == std::string_view::npos ? std::string_view::npos : at + 1;
}

}  // namespace

std::string withoutCredentials(std::string_view text) {
  std::string out;
  LastAtOfWord lastAt(text);
  std::size_t copied = 0;  // text before this is in `out`
  std::size_t i = 0;
  while (i < text.size()) {
    // A scheme starts with a letter that no scheme character stands before; a run of scheme characters
    // is read once, from its start.
    if (!isAsciiLetter(text[i]) || (i > 0 && isSchemeChar(text[i - 1]))) {
      ++i;
      continue;
    }
    std::size_t k = i;
    while (k < text.size() && isSchemeChar(text[k])) ++k;
    if (text.substr(k, 3) != "://") {
      i = k;
      continue;
    }
    std::size_t start = k + 3;
    while (start < text.size() && text[start] == '/') ++start;
    std::size_t end = start;
    while (end < text.size() && !isSpace(text[end]) && text[end] != '/' && text[end] != '?' && text[end] != '#') ++end;
    std::size_t userinfoEnd = credentialsEnd(text, start, end, lastAt);
    if (userinfoEnd == std::string_view::npos) {
      i = start;
      continue;
    }
    out.append(text.substr(copied, start - copied));
    copied = i = userinfoEnd;
  }
  out.append(text.substr(copied));
  return out;
}

std::string withoutUserinfo(std::string_view url) {
  std::size_t end = userinfoEnd(url);
  if (end == std::string_view::npos) return std::string(url);
  return std::string(url.substr(0, authorityStart(url))) + std::string(url.substr(end));
}

}  // namespace lomars
