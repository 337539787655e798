/*
 * Checks how a finished HTTP answer becomes text, an object key or a storage error, using answers
 * built by hand, so no network is involved. The content type picks the decoder, and the decoded
 * text then yields the key of a success or the StorageError of a refusal. Two failures are kept
 * apart: FormatError when the text or a success's JSON can't be decoded, AnswerError when JSON was
 * read but can't serve as the answer.
 */
#include "storage/answer.h"

#include <gtest/gtest.h>

#include "errors.h"
#include "text/text_decoding.h"

namespace lomars {
namespace {

HttpResponse answer(int status, std::optional<std::string> contentType, std::string body) {
  HttpResponse r;
  r.status = status;
  if (contentType) r.headers.set("content-type", *contentType);
  r.body = std::move(body);
  r.url = "https://abc.supabase.co/storage/v1/object/lomar/a.png";
  return r;
}

const std::string json = "application/json; charset=utf-8";

// The bytes C3 A9 are one character in UTF-8. Read as ISO-8859-1 they are two, U+00C3 and U+00A9,
// which become C3 83 and C2 A9 when written as UTF-8, so the longer result shows which decoder
// ran.
TEST(AnswerText, CharsetRuleChoosesTheDecoder) {
  const std::string utf8Bytes = "caf\xc3\xa9";
  struct Case {
    std::optional<std::string> contentType;
    std::string expected;
  };
  for (const Case& c : std::vector<Case>{
           {std::nullopt, "caf\xc3\x83\xc2\xa9"},            // no content type: ISO-8859-1
           {"application/json", "caf\xc3\x83\xc2\xa9"},      // no charset: ISO-8859-1
           {"application/json; charset=UTF-8", utf8Bytes},
           {"application/json; CHARSET=\"Utf-8\"", utf8Bytes},
           {"text/plain; charset=csUTF8", utf8Bytes},
           {"application/json; charset=utf8", "caf\xc3\x83\xc2\xa9"},  // unknown name
           {"text/plain; charset=latin1", "caf\xc3\x83\xc2\xa9"}}) {
    EXPECT_EQ(answerText(answer(200, c.contentType, utf8Bytes)), c.expected)
        << c.contentType.value_or("(none)");
  }
  EXPECT_EQ(answerText(answer(200, "text/plain; charset=us-ascii", "plain")), "plain");
}

// C0 AF would be a two-byte form of '/' and ED A0 80 would be U+D800, both barred from UTF-8. The
// last two bodies are plain ASCII, so there the failure can only come from the content type.
TEST(AnswerText, UndecodableTextIsAFormatError) {
  for (auto [type, body] : std::vector<std::pair<std::string, std::string>>{
           {"text/plain; charset=utf-8", "bad \xff byte"},
           {"text/plain; charset=utf-8", "cut \xc3"},
           {"text/plain; charset=utf-8", "overlong \xc0\xaf"},
           {"text/plain; charset=utf-8", "surrogate \xed\xa0\x80"},
           {"text/plain; charset=ascii", "caf\xc3\xa9"},
           {"text/plain; charset=", "x"},  // the content type itself doesn't parse
           {"text / plain", "x"}}) {
    EXPECT_THROW(answerText(answer(400, type, body)), FormatError) << type;
  }
}

TEST(TextDecoding, Utf8AcceptsEveryValidLength) {
  // Characters of one, two, three and four bytes, then F4 8F BF BF, which is U+10FFFF, the last
  // code point. The F4 90 80 80 below would be U+110000, one past it.
  std::string text = "a\xc2\xa9\xe2\x82\xac\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf";
  EXPECT_EQ(decodeUtf8(text), text);
  EXPECT_THROW(decodeUtf8("\xf4\x90\x80\x80"), FormatError);  // above U+10FFFF
  EXPECT_THROW(decodeUtf8("\xe0\x80\xaf"), FormatError);      // overlong
}

TEST(ObjectKey, ComesFromTheKeyMember) {
  EXPECT_EQ(objectKeyFrom(answer(200, json, R"({"Id":"1","Key":"lomar/a b.png"})"), {}), "lomar/a b.png");
}

TEST(ObjectKey, MalformedSuccessAnswers) {
  EXPECT_THROW(objectKeyFrom(answer(200, json, "not json"), {}), FormatError);
  EXPECT_THROW(objectKeyFrom(answer(200, json, ""), {}), FormatError);
  // These all parse as JSON, so the error is AnswerError: the top value must be an object with a
  // text member named exactly Key. The last body shows that the case of the name counts.
  for (std::string body : {R"(["lomar/a"])", R"("lomar/a")", R"({"Id":"1"})", R"({"Key":null})",
                           R"({"Key":7})", R"({"key":"lomar/a"})"})
    EXPECT_THROW(objectKeyFrom(answer(200, json, body), {}), AnswerError) << body;
}

// The first three fields make up the answer, the last three are what the StorageError must hold.
// error stays nullopt when the body gives none, while statusCode falls back to the HTTP status in
// digits.
struct Refusal {
  int status;
  std::optional<std::string> contentType;
  std::string body;
  std::string message;
  std::optional<std::string> error;
  std::string statusCode;
};

class RefusalTable : public ::testing::TestWithParam<Refusal> {};

TEST_P(RefusalTable, BuildsTheStorageError) {
  const Refusal& c = GetParam();
  StorageError e = storageErrorFrom(answer(c.status, c.contentType, c.body), {});
  EXPECT_EQ(e.message, c.message);
  EXPECT_EQ(e.error, c.error);
  EXPECT_EQ(e.statusCode, c.statusCode);
}

// A JSON object without a text message is written out whole, without quotes, as the message.
// Numbers are written from their parsed value, so -0.5e1 becomes -5.0, while the largest unsigned
// and smallest signed 64-bit integers keep every digit. Where statusCode comes twice, the later
// null wins over "1", so the HTTP status 400 is reported.
INSTANTIATE_TEST_SUITE_P(
    Answers, RefusalTable,
    ::testing::Values(
        Refusal{400, json,
                R"({"statusCode":"409","error":"Duplicate","message":"The resource already exists","code":"KeyAlreadyExists"})",
                "The resource already exists", "Duplicate", "409"},
        Refusal{500, "text/plain", "upstream timed out", "upstream timed out", std::nullopt, "500"},
        // Nothing said: the status says what there is to say.
        Refusal{502, std::nullopt, "", "502 (the service sent no message)", std::nullopt, "502"},
        Refusal{400, json, R"({"error":"x"})", "{error: x}", "x", "400"},
        Refusal{403, json, R"({"statusCode":null,"error":null,"message":null})",
                "{statusCode: null, error: null, message: null}", std::nullopt, "403"},
        Refusal{400, json, R"({"b":{"c":"d","e":[1,true,null,"f"]},"a":2.5})",
                "{b: {c: d, e: [1, true, null, f]}, a: 2.5}", std::nullopt, "400"},
        Refusal{401, json, R"({"message":"caf\u00e9","statusCode":"401"})", "caf\xc3\xa9", std::nullopt, "401"},
        // A name that comes again keeps its first place and takes its last value, at every level.
        Refusal{400, json, R"({"a":1,"b":{"x":[],"y":2,"x":{}},"a":"last","c":-0.5e1})",
                "{a: last, b: {x: {}, y: 2}, c: -5.0}", std::nullopt, "400"},
        Refusal{400, json, R"({"message":"first","error":"e","message":"second","statusCode":"1","statusCode":null})",
                "second", "e", "400"},
        Refusal{400, json, R"({"x":[[],{},[{}]],"n":18446744073709551615,"i":-9223372036854775808})",
                "{x: [[], {}, [{}]], n: 18446744073709551615, i: -9223372036854775808}", std::nullopt, "400"}));

TEST(StorageErrorFrom, MalformedRefusals) {
  // A null message, error or statusCode counts as absent, but one of another type than text is an
  // error and isn't converted: a statusCode of 409 as a number fails where "409" passes.
  for (std::string body : {R"([1,2])", R"("text")", R"(42)", R"({"message":5})", R"({"error":{"a":1}})",
                           R"({"statusCode":409})"})
    EXPECT_THROW(storageErrorFrom(answer(400, json, body), {}), AnswerError) << body;
  // Without the charset this byte would be read as ISO-8859-1 and accepted.
  EXPECT_THROW(storageErrorFrom(answer(400, "text/plain; charset=utf-8", "\xff"), {}), FormatError);
}

// Found by fuzz/answer_fuzz: a refusal nested past the depth limit must still name its URL.
TEST(StorageErrorFrom, TooDeeplyNestedRefusalNamesTheUrl) {
  std::string body;
  for (int i = 0; i < 300; ++i) body += R"({"a":)";
  body += "1" + std::string(300, '}');
  const HttpResponse response = answer(400, json, body);
  try {
    storageErrorFrom(response, {});
    FAIL() << "a refusal nested 300 deep was read";
  } catch (const AnswerError& e) {
    EXPECT_EQ(std::string(e.what()).rfind(response.url + ": malformed answer (HTTP 400)", 0), 0u)
        << e.what();
  }
}

// The depth limit is the shown value's: a too deep value that a later member of the same name replaced,
// or that sits beside a message, is never shown and so stops nothing.
TEST(StorageErrorFrom, DepthCountsOnlyWhatIsShown) {
  std::string deep;
  for (int i = 0; i < 300; ++i) deep += "[";
  deep += std::string(300, ']');
  EXPECT_EQ(storageErrorFrom(answer(400, json, R"({"a":)" + deep + R"(,"a":1})"), {}).message, "{a: 1}");
  EXPECT_EQ(storageErrorFrom(answer(400, json, R"({"a":)" + deep + R"(,"message":"m"})"), {}).message, "m");
  EXPECT_THROW(storageErrorFrom(answer(400, json, R"({"b":1,"a":)" + deep + "}"), {}), AnswerError);
  // 256 deep is shown: the top object's member is at depth 1.
  std::string limit = std::string(255, '[') + "7" + std::string(255, ']');
  // The 255 brackets take depths 1 to 255 and the 7 inside them depth 256, which is still shown.
  // One more bracket below puts the 7 at 257, and the whole refusal fails.
  EXPECT_EQ(storageErrorFrom(answer(400, json, R"({"a":)" + limit + "}"), {}).message, "{a: " + limit + "}");
  std::string over = std::string(256, '[') + "7" + std::string(256, ']');
  EXPECT_THROW(storageErrorFrom(answer(400, json, R"({"a":)" + over + "}"), {}), AnswerError);
}

// Whatever the answer holds, what reaches a message is one line: the refusal's words, whether a JSON
// message, a JSON object without one or no JSON at all, and the URL a redirect named.
TEST(StorageErrorFrom, NetworkTextIsOneLine) {
  struct Case {
    std::string type, body, message;
  };
  // Control characters come out as visible codes: two hex digits for ASCII ones, the code point
  // for U+009B. The HTML row has no charset, so its byte 9B is read as ISO-8859-1 and becomes
  // U+009B too. The last row shows that a user name and password inside a URL are left out.
  for (const Case& c : std::vector<Case>{
           {json, R"({"message":"a\nb\u001b[2J\u009b"})", "a\\<0A>b\\<1B>[2J\\<U+009B>"},
           {json, R"({"error":"x\r\ny","statusCode":"400"})", "{error: x\\<0D>\\<0A>y, statusCode: 400}"},
           {"text/html", "<h1>Bad\r\nGateway</h1>\x9b", "<h1>Bad\\<0D>\\<0A>Gateway</h1>\\<U+009B>"},
           {json, R"({"message":"proxy http://u:pw@proxy:1 failed"})", "proxy http://proxy:1 failed"}}) {
    EXPECT_EQ(storageErrorFrom(answer(502, c.type, c.body), {}).message, c.message) << c.body;
  }

  HttpResponse redirected = answer(200, json, R"({"Id":"1"})");
  redirected.url = "https://elsewhere.example/x\r\nDone";
  try {
    objectKeyFrom(redirected, {});
    ADD_FAILURE() << "an answer without Key accepted";
  } catch (const AnswerError& e) {
    EXPECT_EQ(std::string(e.what()),
              "https://elsewhere.example/x\\<0D>\\<0A>Done: malformed answer (HTTP 200): no text member \"Key\"");
  }
}

}  // namespace
}  // namespace lomars
