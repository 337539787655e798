#pragma once

#include <string>
#include <string_view>

namespace lomars::platform {

// Windows speaks UTF-16 in its W functions, the tool UTF-8 everywhere: these convert at the border.
// Ill-formed input (a lone surrogate in a file name) becomes U+FFFD rather than failing.
std::wstring widened(std::string_view utf8);
std::string narrowed(std::wstring_view utf16);

}  // namespace lomars::platform
