#include "text/shown_text.h"

#include <gtest/gtest.h>

namespace lomars {
namespace {

TEST(EscapedControls, ControlsBecomeVisibleAndTheRestStays) {
  struct Case {
    std::string text, shown;
  };
  for (const Case& c : std::vector<Case>{
           // Ordinary messages, the service's among them, come out byte for byte.
           {"The resource already exists", "The resource already exists"},
           {"Object not found: photos/caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80.png",
            "Object not found: photos/caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80.png"},
           {"{statusCode: 413, error: Payload too large}", "{statusCode: 413, error: Payload too large}"},
           {"", ""},
           // A line of its own, a rewritten terminal: neither gets through.
           {"bad\r\nPositional arguments: [a.txt]\nDone\n", "bad\\<0D>\\<0A>Positional arguments: [a.txt]\\<0A>Done\\<0A>"},
           {"\x1b[2J\x1b]0;owned\x07", "\\<1B>[2J\\<1B>]0;owned\\<07>"},
           {std::string("nul\0tab\tdel\x7f", 12), "nul\\<00>tab\\<09>del\\<7F>"},
           {"\x01\x1f", "\\<01>\\<1F>"},
           // C1 controls (U+0080-U+009F), such as CSI and NEL; U+00A0 on is text.
           {"\xc2\x9b" "2J \xc2\x85 \xc2\x80 \xc2\x9f \xc2\xa0", "\\<U+009B>2J \\<U+0085> \\<U+0080> \\<U+009F> \xc2\xa0"},
           // Line and paragraph separators, which end a line for readers that split lines the Unicode
           // way, and the bidirectional formatting characters, which reorder what a terminal shows.
           {"bad\xe2\x80\xa8" "Done\xe2\x80\xa9lomars: ok", "bad\\<U+2028>Done\\<U+2029>lomars: ok"},
           {"\xe2\x80\x8e\xe2\x80\x8f\xd8\x9c", "\\<U+200E>\\<U+200F>\\<U+061C>"},
           {"\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad\xe2\x80\xae" "fdp.exe",
            "\\<U+202A>\\<U+202B>\\<U+202C>\\<U+202D>\\<U+202E>fdp.exe"},
           {"\xe2\x81\xa6\xe2\x81\xa7\xe2\x81\xa8\xe2\x81\xa9", "\\<U+2066>\\<U+2067>\\<U+2068>\\<U+2069>"},
           // Their neighbours are text, and so are emoji sequences: a zero-width joiner (U+200D),
           // variation selectors (U+FE0F), skin tones and flags stay byte for byte.
           {"\xe2\x80\xa7\xe2\x80\xaf\xe2\x80\x8d\xe2\x81\xa5\xd8\x9b\xd8\x9d",
            "\xe2\x80\xa7\xe2\x80\xaf\xe2\x80\x8d\xe2\x81\xa5\xd8\x9b\xd8\x9d"},
           {"\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x92\xbb \xe2\x9d\xa4\xef\xb8\x8f \xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd "
            "\xf0\x9f\x87\xab\xf0\x9f\x87\xb7",
            "\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x92\xbb \xe2\x9d\xa4\xef\xb8\x8f \xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd "
            "\xf0\x9f\x87\xab\xf0\x9f\x87\xb7"},
           // Bytes that are no UTF-8 character (libcurl's messages aren't decoded).
           {"\x9b" "2J \xff \xc3 \xed\xa0\x80", "\\<9B>2J \\<FF> \\<C3> \\<ED>\\<A0>\\<80>"},
           // A backslash stands for itself, so a Windows path reads as written; before "<", where it
           // would start an escape, it is escaped, so an answer can't pass off a line feed as escaped.
           {"C:\\Users\\me\\nope\\x41\\u2028.pem", "C:\\Users\\me\\nope\\x41\\u2028.pem"},
           {"forged \\<0A> line", "forged \\<5C><0A> line"},
           {"\\\\<\\", "\\\\<5C><\\"},
           {"<\\>\\", "<\\>\\"}}) {
    EXPECT_EQ(escapedControls(c.text), c.shown) << c.text;
  }
}

TEST(ShownText, OneLineWithoutCredentials) {
  EXPECT_EQ(shownText("Unsupported proxy syntax in 'http://alice:s3cretPW@proxy.example:80800'\r\n", {}),
            "Unsupported proxy syntax in 'http://proxy.example:80800'\\<0D>\\<0A>");
  EXPECT_EQ(shownText("see\nhttps://u:pw@host/x", {}), "see\\<0A>https://host/x");
  EXPECT_EQ(shownText("Duplicate", {}), "Duplicate");
}

}  // namespace
}  // namespace lomars
