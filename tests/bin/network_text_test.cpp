// What any answerer (the service, a proxy or gateway in front of it) sends reaches the output as one
// line with its control characters escaped, and only a real HTTP/1.x status line counts as an answer.
#include <gtest/gtest.h>

#include "support/raw_server.h"
#include "support/upload_fixture.h"

namespace lomars {
namespace {

using testing::Answer;
using testing::RawReply;
using testing::RawServer;

class NetworkText : public testing::UploadFixture {
 protected:
  void SetUp() override {
    file("a.txt", "a");
    file("b.txt", "b");
  }

  std::string answerWith(const std::string& statusLine, const std::string& type, const std::string& body) {
    return statusLine + "\r\nContent-Type: " + type + "\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
  }
};

TEST_F(NetworkText, RefusalCantForgeLinesOrRewriteTheTerminal) {
  server.queueAnswers({Answer{400, "application/json",
                              R"({"statusCode":"400","error":"InvalidRequest","message":)"
                              R"("bad\r\nPositional arguments: [a.txt]\nDone\n\u001b[2J\u001b]0;owned\u0007"})",
                              {}}});
  auto r = run({"a.txt", "b.txt"});
  EXPECT_EQ(r.out,
            "Uploading a.txt\n"
            "bad\\<0D>\\<0A>Positional arguments: [a.txt]\\<0A>Done\\<0A>\\<1B>[2J\\<1B>]0;owned\\<07>\n"
            "Uploading b.txt\n"
            "Positional arguments: [a.txt, b.txt]\nDone\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(server.object("b.txt"), "b") << "the run goes on after the refusal";
}

// Separators that end a line for readers that split lines the Unicode way, and the bidirectional
// controls that reorder what a terminal shows, are escaped like the other controls; emoji sequences,
// joiner and variation selector included, are text.
TEST_F(NetworkText, RefusalCantForgeUnicodeLinesOrReorderTheTerminal) {
  server.queueAnswers({Answer{400, "application/json",
                              R"({"statusCode":"400","error":"InvalidRequest","message":)"
                              R"("bad\u2028Done\u2029lomars: ok \u202egnp.exe \u2066\u200e\u200f\u061c\u2069 )"
                              R"(\ud83d\udc69\u200d\ud83d\udcbb \u2764\ufe0f"})",
                              {}}});
  auto r = run({"a.txt", "b.txt"});
  EXPECT_EQ(r.out,
            "Uploading a.txt\n"
            "bad\\<U+2028>Done\\<U+2029>lomars: ok \\<U+202E>gnp.exe \\<U+2066>\\<U+200E>\\<U+200F>\\<U+061C>\\<U+2069> "
            "\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x92\xbb \xe2\x9d\xa4\xef\xb8\x8f\n"
            "Uploading b.txt\n"
            "Positional arguments: [a.txt, b.txt]\nDone\n");
  EXPECT_EQ(r.status, 1);
}

// The service's words are printed as written, whatever in them looks like "name:password@"; only the
// user names and passwords the tool was given are taken out (here of a proxy that the service's own
// address bypasses), wherever they stand.
TEST_F(NetworkText, RefusalLosesOnlyTheSettingsSecrets) {
  struct Case {
    std::string message, shown;
  };
  for (const Case& c : std::vector<Case>{
           {"Invalid key: photo:v2@2x[draft].png", "Invalid key: photo:v2@2x[draft].png"},
           {"a,b:c@d e=f:g@h mailto:me@example.com x://y://z", "a,b:c@d e=f:g@h mailto:me@example.com x://y://z"},
           // JSON escapes: the message holds the password's CR.
           {"via http://alice:s3cr3tPW\\r@proxy.example:8080 as alice", "via http://proxy.example:8080 as "},
           {"token s3cr3tPW\\r and s3cr3tPW", "token  and s3cr3tPW"}}) {
    server.queueAnswers({Answer{400, "application/json",
                                R"({"statusCode":"400","error":"InvalidKey","message":")" + c.message + "\"}",
                                {}}});
    auto r = run({"a.txt"}, {{"https_proxy", "http://alice:s3cr3tPW\r@proxy.example:8080"},
                             {"no_proxy", "127.0.0.1"},
                             {"NO_PROXY", "127.0.0.1"}});
    EXPECT_EQ(r.out, "Uploading a.txt\n" + c.shown + "\nPositional arguments: [a.txt]\nDone\n") << c.message;
    EXPECT_EQ(r.status, 1) << r.err;
  }
}

// An answer of any shape up to the size limit is printed whole: the search for credentials reads it
// once, not once per word.
TEST_F(NetworkText, LargeAnswerOfAnyShapeIsPrintedWhole) {
  for (const std::string& unit : {std::string("a,"), std::string("k=v,"), std::string("x://"), std::string("x://a:b/"),
                                  std::string("u:p@")}) {
    std::string body;
    while (body.size() + unit.size() <= 1000000) body += unit;
    server.queueAnswers({Answer{500, "text/plain; charset=utf-8", body, {}}});
    auto r = run({"a.txt"});
    EXPECT_EQ(r.status, 1) << unit << "\n" << r.err;
    EXPECT_TRUE(r.out == "Uploading a.txt\n" + body + "\nPositional arguments: [a.txt]\nDone\n")
        << unit << ": " << r.out.size() << " bytes of output";
  }
}

// A gateway's error page is no JSON: it is printed whole, but as one line. Decoded as ISO-8859-1
// (no charset), its byte 0x9B is the C1 control CSI.
TEST_F(NetworkText, GatewayPageIsOneLine) {
  RawServer gateway(RawReply{RawReply::Mode::SendThenClose,
                             answerWith("HTTP/1.1 502 Bad Gateway", "text/html",
                                        "<html>\r\n<h1>502</h1>\n\x1b[31m\x9b" "2J\x07</html>\n")});
  auto r = run({"a.txt"}, settingsFor(gateway.baseUrl(), gateway.caFile()));
  EXPECT_EQ(r.out,
            "Uploading a.txt\n"
            "<html>\\<0D>\\<0A><h1>502</h1>\\<0A>\\<1B>[31m\\<U+009B>2J\\<07></html>\\<0A>\n"
            "Positional arguments: [a.txt]\nDone\n");
  EXPECT_EQ(r.status, 1);
}

// The same answer with a status line that isn't HTTP/1.0 or HTTP/1.1, exactly, with a three-digit
// status, is no answer at all: libcurl would take some of these for a 200, and the run for a success.
TEST_F(NetworkText, OnlyAnHttpStatusLineIsAnAnswer) {
  const std::string keyAnswer = R"({"Key":"lomar/a.txt"})";
  enum Outcome { stored, malformed, refusedByLibcurl };  // the last: in libcurl's words
  struct Case {
    std::string head;  // the status line, and any interim answer before it
    Outcome outcome;
  };
  for (const Case& c : std::vector<Case>{{"HTTP/1.1 200 OK", stored},
                                         {"HTTP/1.0 200 OK", stored},
                                         {"HTTP/1.1 200", stored},
                                         {"HTTP/1.1 103 Early Hints\r\nLink: </a>\r\n\r\nHTTP/1.1 200 OK", stored},
                                         {"http/1.1 503 Service Unavailable", malformed},
                                         {"Http/1.1 200 OK", malformed},
                                         {"HTTP/1.1 200\tOK", malformed},
                                         {"HTTP/1.1 103 Early Hints\r\n\r\nhttp/1.1 200 OK", malformed},
                                         {"HTTP/1.1 2000 OK", refusedByLibcurl},
                                         {"HTTP/1.1 20 OK", refusedByLibcurl}}) {
    RawServer raw(RawReply{RawReply::Mode::SendThenClose, answerWith(c.head, "application/json", keyAnswer)});
    auto r = run({"a.txt", "b.txt"}, settingsFor(raw.baseUrl(), raw.caFile()));
    if (c.outcome == stored) {
      EXPECT_EQ(r.status, 0) << c.head << "\n" << r.out << r.err;
      continue;
    }
    EXPECT_EQ(r.status, 2) << c.head << "\n" << r.out << r.err;
    EXPECT_EQ(r.out, "Uploading a.txt\n") << c.head;
    const std::string prefix = "lomars: " + raw.baseUrl() + "/storage/v1/object/lomar/a.txt: ";
    EXPECT_EQ(r.err.rfind(prefix, 0), 0u) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    if (c.outcome == malformed) {
      std::string statusLine = c.head.substr(c.head.rfind('\n') + 1);
      std::string shown = statusLine == "HTTP/1.1 200\tOK" ? "HTTP/1.1 200\\<09>OK" : statusLine;
      EXPECT_EQ(r.err, prefix + "malformed answer: \"" + shown + "\" is not an HTTP/1.x status line\n") << c.head;
    }
  }
}

}  // namespace
}  // namespace lomars
