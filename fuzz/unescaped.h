#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lomars::fuzz {

// The character of `code`, as UTF-8.
inline std::string utf8(unsigned code) {
  std::string out;
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
  return out;
}

// Reads `count` upper-case hex digits at `at`, as escapedControls writes them; nullopt for anything else.
inline std::optional<unsigned> upperHex(std::string_view text, std::size_t at, std::size_t count) {
  if (at + count > text.size()) return std::nullopt;
  unsigned value = 0;
  for (std::size_t k = 0; k < count; ++k) {
    const char c = text[at + k];
    if (c >= '0' && c <= '9')
      value = value * 16 + static_cast<unsigned>(c - '0');
    else if (c >= 'A' && c <= 'F')
      value = value * 16 + static_cast<unsigned>(c - 'A' + 10);
    else
      return std::nullopt;
  }
  return value;
}

// The text that escapedControls() wrote `shown` for, read back by its documented escapes ("\<NN>" for
// a byte, "\<U+NNNN>" for a character; any other backslash stands for itself); nullopt when `shown`
// holds anything else after "\<", or a "\<5C>" not followed by "<". Written independently of
// escapedControls, so that the two check each other.
inline std::optional<std::string> unescaped(std::string_view shown) {
  std::string out;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (shown.substr(i, 2) != "\\<") {
      out += shown[i];
      continue;
    }
    i += 2;
    const bool character = shown.substr(i, 2) == "U+";
    const std::size_t digits = character ? 4 : 2;
    const auto value = upperHex(shown, character ? i + 2 : i, digits);
    const std::size_t end = (character ? i + 2 : i) + digits;
    if (!value || end >= shown.size() || shown[end] != '>') return std::nullopt;
    // A backslash is escaped only where "<" follows it.
    if (!character && *value == '\\' && shown.substr(end + 1, 1) != "<") return std::nullopt;
    if (character)
      out += utf8(*value);
    else
      out += static_cast<char>(*value);
    i = end;
  }
  return out;
}

}  // namespace lomars::fuzz
