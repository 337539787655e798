// How the body of an answer is taken: a compressed one is decoded (none is asked for, but a server may
// send one all the same) and bounded by its decoded size; the trailers of a chunked body never change
// how it is read.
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

  // `bytes` compressed by the gzip program, as a server's gzip stream.
  std::string gzipped(const std::string& bytes) {
    std::string path = file("plain.bin", bytes);
    std::FILE* pipe = ::popen(("gzip -n -c '" + path + "'").c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    std::string out;
    char buffer[4096];
    for (std::size_t n; pipe && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    EXPECT_EQ(pipe ? ::pclose(pipe) : -1, 0);
    return out;
  }

  static std::string answer(const std::string& status, const std::string& fields, const std::string& body) {
    return "HTTP/1.1 " + status + "\r\nContent-Type: application/json\r\n" + fields +
           "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
  }
};

TEST_F(AnswerEncoding, CompressedAnswersAreReadDecoded) {
  const std::string url = "/storage/v1/object/lomar/a.txt";
  std::string huge = R"({"message":")" + std::string(2 << 20, 'm') + R"("})";
  struct Case {
    std::string name, reply;
    int status;
    std::string out, errStart;  // errStart follows "lomars: <URL>: "
  };
  for (const Case& c : std::vector<Case>{
           {"a stored file", answer("200 OK", "Content-Encoding: gzip\r\n", gzipped(R"({"Key":"lomar/a.txt"})")), 0,
            "Uploading a.txt\nPositional arguments: [a.txt]\nDone\n", ""},
           {"a refusal", answer("400 Bad Request", "Content-Encoding: gzip\r\n", gzipped(R"({"message":"Invalid key: a.txt"})")),
            1, "Uploading a.txt\nInvalid key: a.txt\nPositional arguments: [a.txt]\nDone\n", ""},
           {"over 1 MiB once decoded", answer("400 Bad Request", "Content-Encoding: gzip\r\n", gzipped(huge)), 2,
            "Uploading a.txt\n", "answer larger than 1 MiB\n"},
           {"an encoding no one knows", answer("200 OK", "Content-Encoding: x-lomars\r\n", R"({"Key":"lomar/a.txt"})"),
            2, "Uploading a.txt\n", ""}}) {
    RawServer raw(RawReply{RawReply::Mode::SendThenClose, c.reply});
    auto r = run({"a.txt"}, settingsFor(raw.baseUrl(), raw.caFile()));
    EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.out << r.err;
    EXPECT_EQ(r.out, c.out) << c.name;
    if (c.status == 2) {
      EXPECT_EQ(r.err.rfind("lomars: " + raw.baseUrl() + url + ": " + c.errStart, 0), 0u) << c.name << ": " << r.err;
      EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << c.name << ": " << r.err;
    } else {
      EXPECT_EQ(r.err, "") << c.name;
    }
  }
}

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
