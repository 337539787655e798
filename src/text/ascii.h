#pragma once

#include <string>
#include <string_view>

namespace lomars {

// Letter case as HTTP names, media types and file extensions use it: ASCII letters only, so UTF-8 text
// passes through unchanged and no locale is consulted.
char toLowerAscii(char c);
std::string toLowerAscii(std::string_view text);
bool equalsIgnoringCase(std::string_view a, std::string_view b);

bool isAsciiLetter(char c);
// A C0 control character (0x00-0x1F) or DEL (0x7F): what may end a header line or a quoted string
// early, in a setting or a media type alike.
bool isAsciiControl(char c);
// A character that may follow the first letter of a URL's scheme (RFC 3986: letters, digits, "+",
// "-", ".").
bool isSchemeChar(char c);

}  // namespace lomars
