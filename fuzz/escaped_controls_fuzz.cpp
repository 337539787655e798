// Network text as the tool prints it (escapedControls): whatever the bytes, the result must be one
// line for every reader and must read back to the bytes given.
//   - It is well-formed UTF-8 and holds no C0 or C1 control, no DEL, no line or paragraph separator
//     (U+2028, U+2029) and no bidirectional control (U+061C, U+200E, U+200F, U+202A-U+202E,
//     U+2066-U+2069): nothing that ends a line for some reader or reorders what a terminal shows.
//   - Undoing its escapes (fuzz/unescaped.h) gives the input back exactly.
//   - Text that needs no escape (well-formed UTF-8 without those characters, and without a backslash
//     before "<") is kept byte for byte: emoji sequences, joiners, variation selectors and Windows
//     paths included.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "text/shown_text.h"
#include "text/text_decoding.h"
#include "unescaped.h"

namespace lomars::fuzz {
namespace {

bool breaksLineOrOrder(unsigned code) {
  return code < 0x20 || (code >= 0x7F && code <= 0x9F) || code == 0x2028 || code == 0x2029 ||
         code == 0x061C || code == 0x200E || code == 0x200F || (code >= 0x202A && code <= 0x202E) ||
         (code >= 0x2066 && code <= 0x2069);
}

// The code points of `text`, or false when it isn't well-formed UTF-8; `visit` sees each one.
template <typename Visit>
bool eachCodePoint(std::string_view text, Visit visit) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = utf8SequenceLength(text, i);
    if (length == 0) return false;
    auto lead = static_cast<unsigned char>(text[i]);
    unsigned code = length == 1 ? lead : lead & (0xFFu >> (length + 1));
    for (std::size_t k = 1; k < length; ++k) code = code << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
    visit(code);
    i += length;
  }
  return true;
}

void check(std::string_view text) {
  const std::string shown = escapedControls(text);

  bool oneLine = true;
  require(eachCodePoint(shown, [&](unsigned code) { oneLine = oneLine && !breaksLineOrOrder(code); }),
          "the shown text is well-formed UTF-8");
  require(oneLine, "the shown text holds no control, separator or bidirectional control");

  const auto back = unescaped(shown);
  require(back.has_value(), "every \"\\<\" in the shown text starts a documented escape");
  require(*back == text, "the shown text reads back to the input");

  bool plain = text.find("\\<") == std::string_view::npos;
  if (eachCodePoint(text, [&](unsigned code) { plain = plain && !breaksLineOrOrder(code); }) && plain)
    require(shown == text, "text that needs no escape is kept as it is");
}

}  // namespace
}  // namespace lomars::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  lomars::fuzz::check(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
