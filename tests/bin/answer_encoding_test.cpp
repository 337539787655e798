// How the body of an answer is taken: the trailers of a chunked body never change how it is read.
#include <gtest/gtest.h>

#include <cstdio>

#include "support/raw_server.h"
#include "support/upload_fixture.h"

namespace lomars {
namespace {

using testing::RawReply;
using testing::RawServer;

class AnswerEncoding : public testing::UploadFixture {
 protected:
  void SetUp() override { file("a.txt", "a"); }
};

// A chunked answer's trailers come after its body: a trailer field that the head also names is not
// the answer's field, whatever it says.
TEST_F(AnswerEncoding, TrailersAreNotTheAnswersFields) {
  auto chunked = [](const std::string& status, const std::string& body, const std::string& trailers) {
    char size[16];
    std::snprintf(size, sizeof size, "%zx", body.size());
    return "HTTP/1.1 " + status + "\r\nContent-Type: application/json; charset=utf-8\r\nTrailer: Content-Type\r\n" +
           "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n" + size + "\r\n" + body + "\r\n0\r\n" + trailers +
           "\r\n";
  };
  struct Case {
    std::string name, reply;
    int status;
    std::string out;
  };
  for (const Case& c : std::vector<Case>{
           {"a success with a malformed media type after it",
            chunked("200 OK", R"({"Key":"lomar/a.txt"})", "Content-Type: text / html\r\n"), 0,
            "Uploading a.txt\nPositional arguments: [a.txt]\nDone\n"},
           {"a refusal with another charset after it",
            chunked("400 Bad Request", "{\"message\":\"caf\xc3\xa9\"}", "Content-Type: text/plain; charset=us-ascii\r\n"),
            1, "Uploading a.txt\ncaf\xc3\xa9\nPositional arguments: [a.txt]\nDone\n"}}) {
    RawServer raw(RawReply{RawReply::Mode::SendThenClose, c.reply});
    auto r = run({"a.txt"}, settingsFor(raw.baseUrl(), raw.caFile()));
    EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.out << r.err;
    EXPECT_EQ(r.out, c.out) << c.name;
    EXPECT_EQ(r.err, "") << c.name;
  }
}

}  // namespace
}  // namespace lomars
