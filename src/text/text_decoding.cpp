/*
 * Checks bytes as UTF-8 or US-ASCII, or converts them from Latin-1, and returns UTF-8 text in each
 * case. utf8SequenceLength holds the rules for well-formed sequences: decodeUtf8 steps through the
 * text with it, and codePointOf does no checks of its own, so it needs a sequence already accepted
 * there. The two strict decoders throw FormatError with the offset of the first bad byte.
 */
#include "text/text_decoding.h"

#include "errors.h"

namespace lomars {

// `at` must be below bytes.size(). The result is 0 when no well-formed sequence starts there, as
// at a stray continuation byte or a sequence cut off by the end.
std::size_t utf8SequenceLength(std::string_view bytes, std::size_t at) {
  auto c = static_cast<unsigned char>(bytes[at]);
  if (c < 0x80) return 1;
  std::size_t length;
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3;
    if (c == 0xE0) low = 0xA0;   // no overlong forms
    if (c == 0xED) high = 0x9F;  // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4;
    if (c == 0xF0) low = 0x90;
    if (c == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  if (at + length > bytes.size()) return 0;
  auto second = static_cast<unsigned char>(bytes[at + 1]);
  if (second < low || second > high) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    auto next = static_cast<unsigned char>(bytes[at + k]);
    if (next < 0x80 || next > 0xBF) return 0;
  }
  return length;
}

char32_t codePointOf(std::string_view sequence) {
  auto lead = static_cast<unsigned char>(sequence[0]);
  if (sequence.size() == 1) return lead;
  // The mask drops the lead byte's length marker: for E2 82 AC it leaves 0x02, and six bits from
  // each further byte make U+20AC.
  char32_t code = lead & (0x7Fu >> sequence.size());
  for (std::size_t k = 1; k < sequence.size(); ++k) code = (code << 6) | (static_cast<unsigned char>(sequence[k]) & 0x3Fu);
  return code;
}

std::string decodeUtf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t length = utf8SequenceLength(bytes, i);
    if (length == 0)
      throw FormatError("The answer is not valid UTF-8 (byte " + std::to_string(i) + ").", std::string(), i);
    i += length;
  }
  return std::string(bytes);
}

std::string decodeLatin1(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (char ch : bytes) {
    auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      text += ch;
    } else {
      // A Latin-1 byte's value is its code point, so two UTF-8 bytes are enough: 0xE9 becomes C3
      // A9.
      text += static_cast<char>(0xC0 | (c >> 6));
      text += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return text;
}

std::string decodeAscii(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i)
    if (static_cast<unsigned char>(bytes[i]) > 127)
      throw FormatError("The answer is not valid US-ASCII (byte " + std::to_string(i) + ").",
                        std::string(), i);
  return std::string(bytes);
}

}  // namespace lomars
