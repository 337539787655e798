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

// Reads `count` lower-case hex digits at `at`, as escapedControls writes them; nullopt for anything else.
inline std::optional<unsigned> lowerHex(std::string_view text, std::size_t at, std::size_t count) {
  if (at + count > text.size()) return std::nullopt;
  unsigned value = 0;
  for (std::size_t k = 0; k < count; ++k) {
    const char c = text[at + k];
    if (c >= '0' && c <= '9')
      value = value * 16 + static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f')
      value = value * 16 + static_cast<unsigned>(c - 'a' + 10);
    else
      return std::nullopt;
  }
  return value;
}

// The text that escapedControls() wrote `shown` for, read back by its documented escapes ("\\", "\n",
// "\r", "\t", "\xNN", "\uNNNN"); nullopt when `shown` holds anything else after a backslash. Written
// independently of escapedControls, so that the two check each other.
inline std::optional<std::string> unescaped(std::string_view shown) {
  std::string out;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (shown[i] != '\\') {
      out += shown[i];
      continue;
    }
    if (++i == shown.size()) return std::nullopt;
    switch (shown[i]) {
      case '\\': out += '\\'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'x': {
        const auto value = lowerHex(shown, i + 1, 2);
        if (!value) return std::nullopt;
        out += static_cast<char>(*value);
        i += 2;
        break;
      }
      case 'u': {
        const auto value = lowerHex(shown, i + 1, 4);
        if (!value) return std::nullopt;
        out += utf8(*value);
        i += 4;
        break;
      }
      default:
        return std::nullopt;
    }
  }
  return out;
}

}  // namespace lomars::fuzz
