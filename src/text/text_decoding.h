#pragma once

#include <string>
#include <string_view>

namespace lomars {

// Decoders from an answer's bytes to text (held as UTF-8). The strict ones throw FormatError.
std::string decodeUtf8(std::string_view bytes);    // rejects malformed, overlong and surrogate sequences
std::string decodeLatin1(std::string_view bytes);  // each byte is the character of the same number
std::string decodeAscii(std::string_view bytes);   // rejects any byte above 127

// How many bytes the well-formed UTF-8 sequence at `at` (< bytes.size()) takes: 1 for ASCII, up to 4;
// 0 when no character starts there (a stray, cut, overlong or surrogate sequence), as decodeUtf8 rules.
std::size_t utf8SequenceLength(std::string_view bytes, std::size_t at);

// The code point of `sequence`, one well-formed UTF-8 sequence (as utf8SequenceLength measures it).
char32_t codePointOf(std::string_view sequence);

}  // namespace lomars
