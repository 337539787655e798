#include "storage/media/media_type.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "errors.h"

namespace lomars {

// Readable failures for the tables below.
static void PrintTo(const MediaParameter& parameter, std::ostream* out) {
  *out << ::testing::PrintToString(parameter.name) << "="
       << ::testing::PrintToString(parameter.value);
}

namespace {

using Parameters = std::vector<MediaParameter>;

struct Accepted {
  std::string text;
  std::string type;
  std::string subtype;
  Parameters parameters;
};

TEST(ParseMediaDescriptor, Accepts) {
  const std::vector<Accepted> cases = {
      {"application/json; charset=utf-8", "application", "json", {{"charset", "utf-8"}}},
      {" Text/HTML ;Charset=UTF-8", "text", "html", {{"Charset", "UTF-8"}}},
      {"text/plain; charset=\"utf-8\"", "text", "plain", {{"charset", "utf-8"}}},
      // Folded header lines, before and after the type and around parameters.
      {"\r\n text/plain", "text", "plain", {}},
      {"text/plain;\r\n\tcharset=utf-8", "text", "plain", {{"charset", "utf-8"}}},
      {"text/plain \t\r\n ; a=b\r\n\t \r\n ", "text", "plain", {{"a", "b"}}},
      {"x/y;a=1;b=2", "x", "y", {{"a", "1"}, {"b", "2"}}},
      // Bytes above 0x7F are token characters and aren't lower-cased.
      {"x\xC3\x89/y; a=caf\xC3\xA9", "x\xC3\x89", "y", {{"a", "caf\xC3\xA9"}}},
      {"x/y; a=\"b c;d=e\"", "x", "y", {{"a", "b c;d=e"}}},
      {"x/y; a=\"\"", "x", "y", {{"a", ""}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const MediaDescriptor parsed = parseMediaDescriptor(c.text);
    EXPECT_EQ(parsed.type(), c.type);
    EXPECT_EQ(parsed.subtype(), c.subtype);
    EXPECT_EQ(parsed.parameters(), c.parameters);
  }
}

// A repeated name first replaces its exact twin in place; only then do names differing in case
// merge, into the first one's place with the later spelling and value.
TEST(ParseMediaDescriptor, MergesRepeatedNames) {
  const std::vector<std::pair<std::string, Parameters>> cases = {
      {"x/y; a=1; A=2", {{"A", "2"}}},
      {"x/y; a=1; b=2; a=3", {{"a", "3"}, {"b", "2"}}},
      {"x/y; a=1; b=2; A=3; a=4", {{"A", "3"}, {"b", "2"}}},
      {"x/y; b=0; a=1; B=2; A=3", {{"B", "2"}, {"A", "3"}}},
  };
  for (const auto& [text, parameters] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(parseMediaDescriptor(text).parameters(), parameters);
  }
}

// A quoted string ends at the first quote after the opening one, backslash or not. A backslash
// pairs with the next character only where a control character would otherwise end it, and the
// value then drops the backslash of every pair but one before a line end.
TEST(ParseMediaDescriptor, QuotedValues) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"(x/y; a="p\q")", "pq"},
      {R"(x/y; a="p\\q")", R"(p\q)"},
      {R"(x/y; a="p\\\q")", R"(p\q)"},
      {R"(x/y; a="p\")", R"(p\)"},
      {"x/y; a=\"\\\tz\"", "\tz"},
      {"x/y; a=\"p\\\\\t\"", "p\\\t"},
      {"x/y; a=\"\\\x7F\\\x01\"", "\x7F\x01"},
      {"x/y; a=\"p\\\xE2\x80\xA8\"", "p\\\xE2\x80\xA8"},
      {"x/y; a=\"p\\\xE2\x80\xA7\"", "p\xE2\x80\xA7"},
  };
  for (const auto& [text, value] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(parseMediaDescriptor(text).parameter("a"), value);
  }
}

TEST(ParseMediaDescriptor, QuotedStringEndsAtFirstQuoteAndParsingGoesOn) {
  const MediaDescriptor parsed = parseMediaDescriptor(R"(x/y; a="p\"; b="c")");
  EXPECT_EQ(parsed.parameters(), (Parameters{{"a", R"(p\)"}, {"b", "c"}}));
}

struct Refused {
  std::string text;
  std::string expected;
  std::size_t offset;
};

TEST(ParseMediaDescriptor, Refuses) {
  const std::string token = R"(/[^()<>@,;:"\\/[\]?={} \t\x00-\x1F\x7F]+/)";
  const std::vector<Refused> cases = {
      {"", token, 0},
      {" \t ", token, 3},
      {"/html", token, 0},
      {"text/", token, 5},
      {"text/html;", token, 10},
      {"text/html; ", token, 11},
      {"text/html; a=b;", token, 15},
      {"text/html; =b", token, 11},
      {"text", R"("/")", 4},
      {"text / html", R"("/")", 4},
      {"text@/html", R"("/")", 4},
      {"te\x01xt/html", R"("/")", 2},
      {"text/html; charset = utf-8", R"("=")", 18},
      {"text/html; charset =utf-8", R"("=")", 18},
      {"text/html; charset", R"("=")", 18},
      {"text/html; charset= utf-8", "quoted string", 19},
      {"text/html; charset=", "quoted string", 19},
      {"text/html; charset=;", "quoted string", 19},
      {R"(x/y; a="unterminated)", "quoted string", 7},
      {"x/y; a=\"tab\there\"", "quoted string", 7},
      {"x/y; a=\"\\\n\"", "quoted string", 7},
      {"x/y; a=\"\\\r\"", "quoted string", 7},
      {"x/y; a=\"\\", "quoted string", 7},
      {"x/y; a=\"\\\t\t\"", "quoted string", 7},
      {"text/plain\r\n", "no more input", 10},
      {"text/plain \r\n", "no more input", 11},
      {"text/plain x", "no more input", 11},
      {"text/html,text/plain", "no more input", 9},
      {"x/y\x7F", "no more input", 3},
      {"x/y; a=b c", "no more input", 9},
      {R"(x/y; a="p\"q")", "no more input", 11},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      parseMediaDescriptor(c.text);
      ADD_FAILURE() << "parsed";
    } catch (const FormatError& error) {
      EXPECT_EQ(error.message, "Invalid media type: expected " + c.expected + ".");
      EXPECT_EQ(error.source, c.text);
      EXPECT_EQ(error.offset, c.offset);
    }
  }
}

TEST(MediaDescriptor, ParameterIgnoresCaseOfName) {
  const MediaDescriptor parsed = parseMediaDescriptor("text/plain; Charset=UTF-8; q=1");
  for (const char* name : {"charset", "CHARSET", "Charset", "cHaRsEt"}) {
    EXPECT_EQ(parsed.parameter(name), "UTF-8") << name;
  }
  EXPECT_EQ(parsed.parameter("char"), std::nullopt);
  EXPECT_EQ(MediaDescriptor("text", "plain").parameter("charset"), std::nullopt);
}

TEST(MediaDescriptor, ConstructorLowerCasesAndHasNoParameters) {
  const MediaDescriptor made("Application", "OCTET-Stream");
  EXPECT_EQ(made.type(), "application");
  EXPECT_EQ(made.subtype(), "octet-stream");
  EXPECT_TRUE(made.parameters().empty());
  EXPECT_EQ(made.toText(), "application/octet-stream");
  EXPECT_EQ(made, parseMediaDescriptor("application/octet-stream"));
}

TEST(MediaDescriptor, ToText) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {" Text/HTML ;Charset=UTF-8", "text/html; Charset=UTF-8"},
      {"x/y; a=1; b=2; a=3", "x/y; a=3; b=2"},
      {"x/y; a=\"token\"", "x/y; a=token"},
      {"x/y; a=caf\xC3\xA9", "x/y; a=caf\xC3\xA9"},
      {"x/y; a=\"b c\"", "x/y; a=\"b c\""},
      {"x/y; a=\"b;c\"; d=\"e/f\"", "x/y; a=\"b;c\"; d=\"e/f\""},
      // Control characters get a backslash; a backslash itself does not.
      {"x/y; a=\"\\\tz\\\x7F\"", "x/y; a=\"\\\tz\\\x7F\""},
      {R"(x/y; a="p\")", R"(x/y; a="p\")"},
      {R"(x/y; a="p\\q")", R"(x/y; a="p\q")"},
      // An empty value holds no character that needs quotes, so it is written bare.
      {"x/y; a=\"\"", "x/y; a="},
  };
  for (const auto& [text, written] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(parseMediaDescriptor(text).toText(), written);
  }
}

}  // namespace
}  // namespace lomars
