/*
 * Feeds header lines one by one to an AnswerHead and checks what it gathers from them: status,
 * reason phrase, merged fields, and whether the blank line ending a final answer has come. The
 * order of lines decides what each one means: a status line must open every answer, a 1xx head
 * gives way to the next one, and lines after the final blank line change nothing. The kind that
 * add returns for a line is checked beside the state it leaves. The free functions for status
 * lines and impossible lengths are tested on their own, the latter on a HeaderMap filled by hand.
 */
#include "http/answer_head.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace lomars {
namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

// Status and completeness are expected separately because they can disagree: a 200 head without
// its blank line has its status but isn't complete, while a lone 1xx head keeps status 0.
struct Case {
  const char* what;
  std::vector<std::string> lines;  // as libcurl hands them over, line ends included
  int status;
  bool complete;
  Fields fields;  // in order, under the names the head keeps
};

// A refused line is reported without ending the loop, so the caller still compares the resulting
// head. An empty list returns an untouched head, which is what the "nothing at all" case needs.
AnswerHead headOf(const std::vector<std::string>& lines) {
  AnswerHead head;
  for (const std::string& line : lines) EXPECT_NE(head.add(line), HeadLine::notStatusLine) << line;
  return head;
}

// Values are trimmed before they are merged, and an empty one still counts: "Vary: a", "vary:  b "
// and "VARY:" become "a,b,", with a closing comma for the empty third value. A folded line made of
// white space alone adds nothing.
TEST(AnswerHead, ReadsStatusAndFieldsAsTheServiceSendsThem) {
  for (const Case& c : std::vector<Case>{
           {"plain", {"HTTP/1.1 200 OK\r\n", "Content-Type: application/json\r\n", "\r\n"}, 200, true,
            {{"content-type", "application/json"}}},
           {"HTTP/1.0, no reason, no field", {"HTTP/1.0 404\r\n", "\r\n"}, 404, true, {}},
           {"bare line feeds", {"HTTP/1.1 201 Created\n", "X-A: 1\n", "\n"}, 201, true, {{"x-a", "1"}}},
           {"names lower case, values trimmed, colons kept",
            {"HTTP/1.1 301 Moved\r\n", "LOCATION \t:\t http://h:1/a b \t\r\n", "X-Empty:\r\n", "\r\n"}, 301, true,
            {{"location", "http://h:1/a b"}, {"x-empty", ""}}},
           {"1xx answers before the final one leave nothing behind",
            {"HTTP/1.1 103 Early Hints\r\n", "Link: </a>\r\n", "\r\n", "HTTP/1.1 100 Continue\r\n", "\r\n",
             "HTTP/1.1 200 OK\r\n", "X-Late: 1\r\n", "\r\n"},
            200, true, {{"x-late", "1"}}},
           // Its fields stay until the next status line replaces them, but the head never completes.
           {"a 1xx answer alone is no answer", {"HTTP/1.1 100 Continue\r\n", "X-A: 1\r\n", "\r\n"}, 0, false,
            {{"x-a", "1"}}},
           {"folded lines continue their field after one space",
            {"HTTP/1.1 200 OK\r\n", "Content-Type: application/json\r\n", "\t ; charset=utf-8\r\n", "X-Empty:\r\n",
             "  first\r\n", " second \r\n", "\r\n"},
            200, true, {{"content-type", "application/json ; charset=utf-8"}, {"x-empty", "first second"}}},
           {"a folded line with nothing to continue is dropped",
            {"HTTP/1.1 200 OK\r\n", " orphan\r\n", "X-A: 1\r\n", "no colon here\r\n", " lost\r\n", "X-B: 2\r\n",
             " \t \r\n", "\r\n"},
            200, true, {{"x-a", "1"}, {"x-b", "2"}}},
           {"repeated fields are merged with commas in their first place",
            {"HTTP/1.1 200 OK\r\n", "Vary: a\r\n", "X-Other: o\r\n", "vary:  b \r\n", "VARY:\r\n", "\r\n"}, 200, true,
            {{"vary", "a,b,"}, {"x-other", "o"}}},
           {"no blank line: the head is incomplete", {"HTTP/1.1 200 OK\r\n", "X-A: 1\r\n"}, 200, false, {{"x-a", "1"}}},
           {"status line only", {"HTTP/1.1 500 Internal Server Error\r\n"}, 500, false, {}},
           {"nothing at all", {}, 0, false, {}},
           {"trailers after the head change nothing",
            {"HTTP/1.1 200 OK\r\n", "Content-Type: text/plain\r\n", "\r\n", "Content-Type: application/json\r\n",
             " folded\r\n", "X-Trailer: t\r\n", "HTTP/1.1 500 Oops\r\n", "\r\n"},
            200, true, {{"content-type", "text/plain"}}},
       }) {
    AnswerHead head = headOf(c.lines);
    EXPECT_EQ(head.status(), c.status) << c.what;
    EXPECT_EQ(head.complete(), c.complete) << c.what;
    // Copied whole so that the comparison covers order and stored spelling; a lookup by name would
    // miss a field that moved or kept its capitals.
    Fields fields(head.fields().entries().begin(), head.fields().entries().end());
    EXPECT_EQ(fields, c.fields) << c.what;
  }
}

TEST(AnswerHead, TellsWhichLinesStartAnAnswer) {
  AnswerHead head;
  std::vector<HeadLine> kinds;
  // The same kind of line is judged by where it stands: after the 204's blank line a field is a
  // trailer and yields other, whereas after a 1xx's blank line it would be refused, since a status
  // line is due there.
  for (const char* line : {"HTTP/1.1 100 Continue\r\n", "\r\n", "HTTP/1.1 204 No Content\r\n", "X-A: 1\r\n", "\r\n",
                           "X-Trailer: 1\r\n"})
    kinds.push_back(head.add(line));
  EXPECT_EQ(kinds, (std::vector<HeadLine>{HeadLine::interimStatus, HeadLine::other, HeadLine::finalStatus,
                                          HeadLine::other, HeadLine::other, HeadLine::other}));
}

// The code must be exactly three digits, followed by a space or the line's end; a tab or a letter
// there is refused. Trailing carriage returns, even two, do no harm.
TEST(AnswerHead, OnlyAStrictHttp1StatusLineStartsAnAnswer) {
  struct StatusCase {
    const char* line;
    bool accepted;
    int status;
  };
  for (const StatusCase& c : std::vector<StatusCase>{
           {"HTTP/1.1 200 OK\r\n", true, 200},
           {"HTTP/1.0 200\r\n", true, 200},
           {"HTTP/1.1 200\n", true, 200},
           {"HTTP/1.1 999 \r\n", true, 999},
           {"HTTP/1.1 404 Not  Found\r\r\n", true, 404},
           {"HTTP/1.1 000 zero", true, 0},  // any three digits: libcurl's code is the one the caller sees
           {"HTTP/2 200 OK\r\n", false, 0},
           {"HTTP/1.2 200 OK\r\n", false, 0},
           {"http/1.1 200 OK\r\n", false, 0},
           {"HTTP/1.1 20 OK\r\n", false, 0},
           {"HTTP/1.1 2000 OK\r\n", false, 0},
           {"HTTP/1.1 2a0 OK\r\n", false, 0},
           {"HTTP/1.1 200OK\r\n", false, 0},
           {"HTTP/1.1 200\tOK\r\n", false, 0},
           {"HTTP/1.1  200 OK\r\n", false, 0},
           {" HTTP/1.1 200 OK\r\n", false, 0},
           {"ICY 200 OK\r\n", false, 0},
           {"SSH-2.0-OpenSSH_9.2\r\n", false, 0},
           {"\r\n", false, 0},
           {"", false, 0},
       }) {
    EXPECT_EQ(isStatusLine(c.line), c.accepted) << c.line;
    // A fresh head for each case, so that the line is judged as the first of an answer, where add
    // must agree with isStatusLine.
    AnswerHead head;
    EXPECT_EQ(head.add(c.line), c.accepted ? HeadLine::finalStatus : HeadLine::notStatusLine) << c.line;
    // Status 0 alone can't tell a refusal from an accepted "000", which is why the returned kind
    // is checked as well.
    EXPECT_EQ(head.status(), c.status) << c.line;
  }
}

// A refused line leaves the head as it was, so the answer counts as malformed, not as cut short.
TEST(AnswerHead, ARefusedLineTakesNothing) {
  AnswerHead head;
  EXPECT_EQ(head.add("HTTP/1.1 100 Continue\r\n"), HeadLine::interimStatus);
  EXPECT_EQ(head.add("\r\n"), HeadLine::other);
  // The interim answer has ended, so the head waits for a status line again and a well-formed
  // field is refused like garbage.
  EXPECT_EQ(head.add("X-A: 1\r\n"), HeadLine::notStatusLine);
  EXPECT_EQ(head.add("Garbage\r\n"), HeadLine::notStatusLine);
  EXPECT_EQ(head.status(), 0);
  EXPECT_FALSE(head.complete());
  EXPECT_EQ(head.fields().size(), 0u);
  // The refusals haven't moved the head on: it still takes a status line as the start of the final
  // answer.
  EXPECT_EQ(head.add("HTTP/1.1 200 OK\r\n"), HeadLine::finalStatus);
}

TEST(AnswerHead, RefusalQuotesTheLineTrimmed) {
  EXPECT_EQ(notAStatusLine(" \tSSH-2.0-OpenSSH_9.2 \r\n"),
            "malformed answer: \"SSH-2.0-OpenSSH_9.2\" is not an HTTP/1.x status line");
  EXPECT_EQ(notAStatusLine("\r\n"), "malformed answer: \"\" is not an HTTP/1.x status line");
}

// Many fields, many of one name: every line is taken, each name once.
TEST(AnswerHead, ThousandsOfFieldsAreAllKept) {
  AnswerHead head;
  head.add("HTTP/1.1 200 OK\r\n");
  for (int i = 0; i < 5000; ++i) {
    head.add("X-Field-" + std::to_string(i) + ": " + std::to_string(i) + "\r\n");
    head.add("X-Same: s\r\n");
  }
  head.add("\r\n");
  EXPECT_TRUE(head.complete());
  // 5000 distinct names plus the one shared X-Same.
  EXPECT_EQ(head.fields().size(), 5001u);
  EXPECT_EQ(head.fields().get("x-field-4999"), "4999");
  // 5000 one-letter values joined by 4999 commas make 9999 characters, so a single lost line would
  // show.
  EXPECT_EQ(head.fields().find("x-same")->size(), 5000u * 2 - 1);
}

}  // namespace
}  // namespace lomars

namespace lomars {
namespace {

// The largest possible length is 2^63 - 1, the most a signed 64-bit number holds.
// 18446744073709551616 is 2^64, which would wrap to 0 in unsigned 64-bit arithmetic and pass for a
// small length if overflow went unnoticed.
TEST(AnswerHead, ALengthPastTwoToTheSixtyThirdIsImpossible) {
  struct Length {
    const char* length;
    bool impossible;
  };
  for (const Length& c : std::vector<Length>{{"0", false},
                                         {"9223372036854775807", false},
                                         {"9223372036854775808", true},
                                         {"18446744073709551616", true},
                                         {"99999999999999999999999", true},
                                         // Leading zeros and white space say nothing of the size.
                                         {"000000000000000000000000042", false},
                                         {" 9223372036854775808 ", true},
                                         // A repeated field: its values joined; the first one counts, as
                                         // libcurl reads the first.
                                         {"12,99999999999999999999999", false},
                                         {"99999999999999999999999,12", true}}) {
    HeaderMap fields;
    fields.set("content-length", c.length);
    EXPECT_EQ(hasImpossibleLength(fields), c.impossible) << c.length;
  }
  // Without a content-length field there is nothing to call impossible.
  EXPECT_FALSE(hasImpossibleLength(HeaderMap()));
}

TEST(AnswerHead, TheFinalAnswersReasonPhraseIsKept) {
  AnswerHead head;
  head.add("HTTP/1.1 100 Continue\r\n");
  head.add("\r\n");
  head.add("HTTP/1.1 503 Service  Unavailable \r\n");
  // The final answer's phrase takes the place of "Continue"; white space is trimmed at its ends
  // but kept inside.
  EXPECT_EQ(head.reason(), "Service  Unavailable");
  AnswerHead bare;
  bare.add("HTTP/1.1 503\r\n");
  EXPECT_EQ(bare.reason(), "");
}

}  // namespace
}  // namespace lomars
