#include "storage/media/media_type.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "errors.h"
#include "text/ascii.h"

namespace lomars {

namespace {

// How error messages name a token: the pattern that a token must match, between slashes.
constexpr std::string_view kTokenPattern = R"(/[^()<>@,;:"\\/[\]?={} \t\x00-\x1F\x7F]+/)";

bool isSeparator(char c) {
  return std::string_view(R"(()<>@,;:"\/[]?={} )").find(c) != std::string_view::npos ||
         c == '\t';
}

// Bytes from 0x80 up are token characters, so UTF-8 text passes through whole.
bool isTokenChar(char c) { return !isAsciiControl(c) && !isSeparator(c); }

// Length of the line terminator (LF, CR, U+2028 or U+2029 in UTF-8) starting at `at`, else 0.
std::size_t lineTerminatorAt(std::string_view text, std::size_t at) {
  if (at >= text.size()) return 0;
  if (text[at] == '\n' || text[at] == '\r') return 1;
  if (text.substr(at, 3) == "\xE2\x80\xA8" || text.substr(at, 3) == "\xE2\x80\xA9") return 3;
  return 0;
}

class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  bool atEnd() const { return pos_ == text_.size(); }

  bool consume(char c) {
    if (atEnd() || text_[pos_] != c) return false;
    ++pos_;
    return true;
  }

  // Any number of linear white space runs: an optional CR LF, then at least one space or tab.
  void skipWhiteSpace() {
    for (;;) {
      std::size_t at = pos_;
      if (text_.substr(at, 2) == "\r\n") at += 2;
      const std::size_t blanks = at;
      while (at < text_.size() && (text_[at] == ' ' || text_[at] == '\t')) ++at;
      if (at == blanks) return;
      pos_ = at;
    }
  }

  std::optional<std::string_view> token() {
    const std::size_t start = pos_;
    std::size_t end = start;
    while (end < text_.size() && isTokenChar(text_[end])) ++end;
    if (end == start) return std::nullopt;
    pos_ = end;
    return text_.substr(start, end - start);
  }

  // Matches what `"(?:[^"\x00-\x1F\x7F]|\\.)*"` matches under backtracking, and returns the
  // inside. A backslash is a plain character too, so the first run of plain characters wins:
  // the string ends at the first quote even right after a backslash. Only where that run stops at
  // a control character can a backslash just before it pair with it and let the string go on;
  // pairing an earlier backslash would stop at the same control character again.
  std::optional<std::string_view> quotedString() {
    if (atEnd() || text_[pos_] != '"') return std::nullopt;
    const std::size_t inside = pos_ + 1;
    std::size_t at = inside;
    for (;;) {
      const std::size_t runStart = at;
      while (at < text_.size() && text_[at] != '"' && !isAsciiControl(text_[at])) ++at;
      if (at < text_.size() && text_[at] == '"') {
        pos_ = at + 1;
        return text_.substr(inside, at - inside);
      }
      const bool pairs = at > runStart && text_[at - 1] == '\\' && at < text_.size() &&
                         lineTerminatorAt(text_, at) == 0;
      if (!pairs) return std::nullopt;
      ++at;
    }
  }

  [[noreturn]] void fail(std::string_view expected) const {
    throw FormatError("Invalid media type: expected " + std::string(expected) + ".",
                      std::string(text_), pos_);
  }

  std::string_view require(std::optional<std::string_view> found, std::string_view expected) {
    if (!found) fail(expected);
    return *found;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// Drops the backslash of every backslash-and-character pair, left to right; a backslash before a
// line terminator or at the end stays.
std::string unescapeQuoted(std::string_view inside) {
  std::string value;
  value.reserve(inside.size());
  for (std::size_t at = 0; at < inside.size(); ++at) {
    if (inside[at] == '\\' && at + 1 < inside.size() && lineTerminatorAt(inside, at + 1) == 0) {
      ++at;
    }
    value += inside[at];
  }
  return value;
}

// Within the text, a name repeated exactly replaces the earlier value in place.
void setExactly(std::vector<MediaParameter>& parameters, std::string_view name, std::string value) {
  const auto same = std::find_if(parameters.begin(), parameters.end(),
                                 [&](const MediaParameter& p) { return p.name == name; });
  if (same != parameters.end()) {
    same->value = std::move(value);
  } else {
    parameters.push_back({std::string(name), std::move(value)});
  }
}

// Then names that differ only in case collapse into the first one's place, taking the later
// entry's spelling and value.
std::vector<MediaParameter> mergeIgnoringCase(std::vector<MediaParameter> parameters) {
  std::vector<MediaParameter> merged;
  for (MediaParameter& parameter : parameters) {
    const auto same = std::find_if(merged.begin(), merged.end(), [&](const MediaParameter& p) {
      return equalsIgnoringCase(p.name, parameter.name);
    });
    if (same != merged.end()) {
      *same = std::move(parameter);
    } else {
      merged.push_back(std::move(parameter));
    }
  }
  return merged;
}

bool needsQuotes(std::string_view value) {
  return std::any_of(value.begin(), value.end(), [](char c) { return !isTokenChar(c); });
}

std::string quote(std::string_view value) {
  std::string quoted = "\"";
  for (char c : value) {
    if (c == '"' || isAsciiControl(c)) quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

}  // namespace

MediaDescriptor::MediaDescriptor(std::string_view type, std::string_view subtype)
    : type_(toLowerAscii(type)), subtype_(toLowerAscii(subtype)) {}

MediaDescriptor::MediaDescriptor(std::string_view type, std::string_view subtype,
                                 std::vector<MediaParameter> parameters)
    : type_(toLowerAscii(type)), subtype_(toLowerAscii(subtype)), parameters_(std::move(parameters)) {}

std::optional<std::string> MediaDescriptor::parameter(std::string_view name) const {
  for (const MediaParameter& p : parameters_) {
    if (equalsIgnoringCase(p.name, name)) return p.value;
  }
  return std::nullopt;
}

std::string MediaDescriptor::toText() const {
  std::string text = type_ + "/" + subtype_;
  for (const MediaParameter& p : parameters_) {
    text += "; " + p.name + "=" + (needsQuotes(p.value) ? quote(p.value) : p.value);
  }
  return text;
}

MediaDescriptor parseMediaDescriptor(std::string_view text) {
  Scanner scanner(text);
  scanner.skipWhiteSpace();
  const std::string_view type = scanner.require(scanner.token(), kTokenPattern);
  if (!scanner.consume('/')) scanner.fail(R"("/")");
  const std::string_view subtype = scanner.require(scanner.token(), kTokenPattern);
  scanner.skipWhiteSpace();

  std::vector<MediaParameter> parameters;
  while (scanner.consume(';')) {
    scanner.skipWhiteSpace();
    const std::string_view name = scanner.require(scanner.token(), kTokenPattern);
    if (!scanner.consume('=')) scanner.fail(R"("=")");
    std::string value;
    if (const auto bare = scanner.token()) {
      value = std::string(*bare);
    } else {
      value = unescapeQuoted(scanner.require(scanner.quotedString(), "quoted string"));
    }
    scanner.skipWhiteSpace();
    setExactly(parameters, name, std::move(value));
  }
  if (!scanner.atEnd()) scanner.fail("no more input");

  return MediaDescriptor(type, subtype, mergeIgnoringCase(std::move(parameters)));
}

}  // namespace lomars
