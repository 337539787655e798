#pragma once

#include <string>
#include <string_view>

namespace lomars {

// Decoders from an answer's bytes to text (held as UTF-8). The strict ones throw FormatError.
std::string decodeUtf8(std::string_view bytes);    // rejects malformed, overlong and surrogate sequences
std::string decodeLatin1(std::string_view bytes);  // each byte is the character of the same number
std::string decodeAscii(std::string_view bytes);   // rejects any byte above 127

}  // namespace lomars
