#include "text/shown_text.h"

#include "text/display_url.h"
#include "text/text_decoding.h"

namespace lomars {

namespace {

// "\<" and the value in upper-case hex, then ">": a backslash followed by "<" never stands in a
// Windows path (no file name holds "<"), so an escape can't be taken for one, nor one for an escape.
void appendEscape(std::string& out, const char* prefix, unsigned value, int digits) {
  static constexpr char hex[] = "0123456789ABCDEF";
  out += "\\<";
  out += prefix;
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += hex[(value >> shift) & 15];
  out += '>';
}

// Characters that are not controls by their category but still break a line or reorder what is
// shown: C1 controls (NEL among them), the line and paragraph separators (a reader that splits lines
// the Unicode way, as Python's splitlines or a JavaScript multi-line pattern does, starts a new line
// there) and the bidirectional formatting characters (a terminal that honours them shows the text
// around them in another order). Joiners and variation selectors stay: emoji sequences need them.
bool mustBeEscaped(char32_t c) {
  return c <= 0x9F || c == 0x061C || c == 0x200E || c == 0x200F || c == 0x2028 || c == 0x2029 ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

std::string escapedControls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    std::size_t length = utf8SequenceLength(text, i);
    if (length > 1) {
      const char32_t point = codePointOf(text.substr(i, length));
      if (mustBeEscaped(point))
        appendEscape(out, "U+", point, 4);
      else
        out.append(text.substr(i, length));
      i += length;
      continue;
    }
    auto c = static_cast<unsigned char>(text[i]);
    // A backslash stands for itself, but before "<", where it would start an escape.
    const bool startsAnEscape = c == '\\' && i + 1 < text.size() && text[i + 1] == '<';
    if (c < 0x20 || c >= 0x7F || startsAnEscape)
      appendEscape(out, "", c, 2);
    else
      out += static_cast<char>(c);
    ++i;
  }
  return out;
}

std::string shownText(std::string_view text, const KnownSecrets& secrets) {
  // By value first, while every secret still stands whole; the shape-based clean-up may then join
  // text into one again (it drops "user:password@" between "scheme://" and the host), so the values
  // go once more after it.
  return escapedControls(withoutSecrets(withoutCredentials(withoutSecrets(text, secrets)), secrets));
}

}  // namespace lomars
