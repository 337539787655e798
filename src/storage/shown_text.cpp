/*
 * Makes text printable on one line by taking credentials out and then writing control characters,
 * backslashes and stray bytes as visible escapes.
 */
#include "storage/shown_text.h"

#include "storage/display_url.h"
#include "storage/text_decoding.h"

namespace lomars {

namespace {

// Highest digit first: 0x9b with 4 digits starts at shift 12 and gives 009b.
void appendHex(std::string& out, const char* prefix, unsigned value, int digits) {
  static constexpr char hex[] = "0123456789abcdef";
  out += prefix;
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += hex[(value >> shift) & 15];
}

}  // namespace

std::string escapedControls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    auto c = static_cast<unsigned char>(text[i]);
    std::size_t length = utf8SequenceLength(text, i);
    if (length > 1) {
      auto second = static_cast<unsigned char>(text[i + 1]);
      if (c == 0xC2 && second < 0xA0)
        appendHex(out, "\\u", second, 4);  // U+0080-U+009F
      else
        out.append(text.substr(i, length));
      i += length;
      continue;
    }
    switch (c) {
      // Doubled so that a backslash followed by n in the text can't be mistaken for an escaped
      // line feed.
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c >= 0x7F)
          appendHex(out, "\\x", c, 2);
        else
          out += static_cast<char>(c);
    }
    ++i;
  }
  return out;
}

// Credentials go first: escaping would change one that holds a backslash or tab, and it might no
// longer be recognised.
std::string shownText(std::string_view text) { return escapedControls(withoutCredentials(text)); }

}  // namespace lomars
