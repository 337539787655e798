#pragma once

#include <string>
#include <string_view>

#include "text/known_secrets.h"

namespace lomars {

// Text that arrived over the network (an answer's words, a header value, a URL a redirect named,
// libcurl's messages that quote them), as a message may carry it: without the secrets of the settings
// (by value, see KnownSecrets), without the userinfo of any other URL in it (withoutCredentials), and
// as one line of visible characters (escapedControls). Any answerer (the service, a proxy, a gateway's
// error page) can put bytes there; printed raw, a line feed would forge output lines of the tool's
// own, and escape sequences would rewrite the terminal.
std::string shownText(std::string_view text, const KnownSecrets& secrets);

// `text` as one line: every control character is written as a visible escape that can't be forged,
// so that the text can be read back exactly:
//   "\<" two upper-case hex digits ">" for a C0 control, DEL and any byte that is not part of
//   well-formed UTF-8 ("\<0A>" for a line feed, "\<1B>" for ESC, "\<FF>");
//   "\<U+" four upper-case hex digits ">" for the C1 controls U+0080-U+009F, the line and paragraph
//   separators U+2028 and U+2029, and the bidirectional formatting characters U+061C, U+200E, U+200F,
//   U+202A-U+202E and U+2066-U+2069;
//   "\<5C>" for a backslash that comes before "<", where it would start an escape.
// Every other backslash stands for itself: a Windows path ("C:\Users\me\ca.pem") reads as it was
// written, and can't hold an escape, as no file name holds "<". Everything else, multi-byte UTF-8
// included (joiners and variation selectors too), stays byte for byte.
std::string escapedControls(std::string_view text);

}  // namespace lomars
