#pragma once

#include <optional>
#include <string>
#include <string_view>

// The small text helpers that the loopback servers share: HTTP compares names without regard to ASCII
// case, trims optional white space around values, and percent-encodes object names.
namespace lomars::testing::loopback {

bool equalsIgnoringCase(std::string_view a, std::string_view b);
std::string lowered(std::string_view text);   // ASCII letters only
std::string trim(std::string_view text);      // spaces and tabs at both ends

// Decodes %XX escapes (either letter case); none if a "%" is not followed by two hex digits.
std::optional<std::string> percentDecode(std::string_view text);

}  // namespace lomars::testing::loopback
