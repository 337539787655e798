#include "storage/shown_text.h"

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
           {"bad\r\nPositional arguments: [a.txt]\nDone\n", "bad\\r\\nPositional arguments: [a.txt]\\nDone\\n"},
           {"\x1b[2J\x1b]0;owned\x07", "\\x1b[2J\\x1b]0;owned\\x07"},
           {std::string("nul\0tab\tdel\x7f", 12), "nul\\x00tab\\tdel\\x7f"},
           {"\x01\x1f", "\\x01\\x1f"},
           // C1 controls (U+0080-U+009F), such as CSI and NEL; U+00A0 on is text.
           {"\xc2\x9b" "2J \xc2\x85 \xc2\x80 \xc2\x9f \xc2\xa0", "\\u009b2J \\u0085 \\u0080 \\u009f \xc2\xa0"},
           // Bytes that are no UTF-8 character (libcurl's messages aren't decoded).
           {"\x9b" "2J \xff \xc3 \xed\xa0\x80", "\\x9b2J \\xff \\xc3 \\xed\\xa0\\x80"},
           // A backslash is escaped too, so an answer can't pass off a line feed as escaped.
           {"C:\\temp \\n", "C:\\\\temp \\\\n"}}) {
    EXPECT_EQ(escapedControls(c.text), c.shown) << c.text;
  }
}

TEST(ShownText, OneLineWithoutCredentials) {
  EXPECT_EQ(shownText("Unsupported proxy syntax in 'http://alice:s3cretPW@proxy.example:80800'\r\n"),
            "Unsupported proxy syntax in 'http://proxy.example:80800'\\r\\n");
  EXPECT_EQ(shownText("see\nhttps://u:pw@host/x"), "see\\nhttps://host/x");
  EXPECT_EQ(shownText("Duplicate"), "Duplicate");
}

}  // namespace
}  // namespace lomars
