// How the tool reports the failures that stop a run: one line on standard error naming what failed,
// exit status 2, no summary and no "Done"; and the malformed answers that are answered like a
// malformed command line.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <fstream>
#include <regex>
#include <sstream>

#include "loopback/certificate.h"
#include "http/header_map.h"
#include "support/raw_server.h"
#include "support/tool_system.h"
#include "support/upload_fixture.h"

namespace lomars {
namespace {

using testing::Answer;
using testing::UploadFixture;

// Gives each test two small files. Most tests give a.txt the failure and name b.txt after it, so
// the output, the request count or the stored objects show whether the run stopped at the first
// path or went on to the second.
class Failure : public UploadFixture {
 protected:
  void SetUp() override {
    file("a.txt", "a");
    file("b.txt", "b");
  }
};

TEST_F(Failure, UnreadableFileStopsTheRunAtThatPath) {
  ASSERT_EQ(mkdir((dir.path() + "/folder").c_str(), 0700), 0);
  struct Case {
    std::string path;
    std::string reason;
  };
  int i = 0;
  // Each path fails a different check: one does not exist, one exists but is a directory, and one
  // can be opened and would yield bytes without end, so it has to be turned down by its type and
  // not by reading it.
  for (const Case& c : std::vector<Case>{{"missing.txt", "No such file or directory"},
                                         {"folder", "Is a directory"},
                                         {"/dev/zero", "not a regular file"}}) {
    // A new name in each round (lead0.txt, lead1.txt, lead2.txt), because the server keeps its
    // objects from round to round: under one shared name, an earlier round's upload could satisfy
    // the check that this round's file landed before the stop.
    std::string lead = "lead" + std::to_string(i++) + ".txt";
    file(lead, "lead");
    auto r = run({lead, c.path, "b.txt"});
    EXPECT_EQ(r.out, "Uploading " + lead + "\nUploading " + c.path + "\n");
    EXPECT_EQ(r.err, "lomars: cannot read " + c.path + ": " + c.reason + "\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(server.object(lead), "lead");
    EXPECT_FALSE(server.object("b.txt")) << "the run must stop at the unreadable path";
  }
}

// Two answers that can't be decoded at all: a body that is not the JSON its header declares, and a
// header that can't be parsed. Both are reported on standard output with the usage, as a malformed
// command line is, but with status 2 where that one ends with 64.
TEST_F(Failure, UndecodableAnswerIsReportedWithTheUsage) {
  server.queueAnswers({Answer{200, "application/json; charset=utf-8", "<html>oops</html>", {}}});
  auto r = run({"a.txt", "b.txt"});
  EXPECT_EQ(r.out, "Uploading a.txt\nThe answer from " + server.baseUrl() +
                       "/storage/v1/object/lomar/a.txt is not valid JSON.\n\n" + testing::usageLines + "Done\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(server.requests().size(), 1u);

  // A 400 with a readable answer is a refusal, which gives status 1 and lets the run go on. Here
  // the spaces around the slash make the media type unparsable, and that outranks the refusal:
  // status 2, and b.txt is not tried.
  server.queueAnswers({Answer{400, "text / html", "x", {}}});
  r = run({"a.txt", "b.txt"});
  EXPECT_EQ(r.out, "Uploading a.txt\nInvalid media type: expected \"/\".\n\n" + testing::usageLines + "Done\n");
  EXPECT_EQ(r.status, 2);
}

// This body is valid JSON, so it passes the decoding that the test above is about; it only lacks
// the "Key" of a stored object. That moves the report to standard error, on one line without the
// usage, even though the HTTP status is a success.
TEST_F(Failure, MalformedAnswerStopsTheRun) {
  server.queueAnswers({Answer{200, "application/json", R"({"Id":"1"})", {}}});
  auto r = run({"a.txt", "b.txt"});
  EXPECT_EQ(r.out, "Uploading a.txt\n");
  EXPECT_EQ(r.err, "lomars: " + server.baseUrl() +
                       "/storage/v1/object/lomar/a.txt: malformed answer (HTTP 200): no text member \"Key\"\n");
  EXPECT_EQ(r.status, 2);
}

TEST_F(Failure, UnparsableBaseUrlIsReportedWithTheUsage) {
  auto r = run({"a.txt"}, {{"SUPABASE_URL", "https://exa mple.com"}});
  // rfind with position 0 can match only at the very start, so this is a "starts with" test. The
  // reason that follows the URL is left open, and the check below pins only the usage and "Done"
  // after it.
  EXPECT_EQ(r.out.rfind("Uploading a.txt\nInvalid URL https://exa mple.com/storage/v1/object/lomar/a.txt: ", 0), 0u)
      << r.out;
  EXPECT_NE(r.out.find("\n\n" + testing::usageLines + "Done\n"), std::string::npos);
  EXPECT_EQ(r.status, 2);
}

TEST_F(Failure, TransportFailuresNameTheUrl) {
  // The test counts on nothing listening on loopback port 1, so the connection itself fails. Only
  // the start of the line is compared, as the words after the URL depend on the transport.
  auto r = run({"a.txt"}, {{"SUPABASE_URL", "https://127.0.0.1:1"}});
  EXPECT_EQ(r.out, "Uploading a.txt\n");
  EXPECT_EQ(r.err.rfind("lomars: https://127.0.0.1:1/storage/v1/object/lomar/a.txt: ", 0), 0u) << r.err;
  EXPECT_EQ(r.status, 2);

  // Not trusting the service's certificate is a failure, not something to work around.
  if (testing::toolIsWindows())
    GTEST_SKIP() << "with no CA file named, the Windows tool trusts Windows' store, and wine's accepts any "
                    "authority";
  // nullopt takes away the fixture's SSL_CERT_FILE, so the run no longer knows the authority
  // behind the test server's certificate. The TLS handshake then fails before any HTTP is sent,
  // which is why the server must have recorded no request at the end.
  r = run({"a.txt"}, {{"SSL_CERT_FILE", std::nullopt}});
  EXPECT_EQ(r.out, "Uploading a.txt\n");
  EXPECT_NE(r.err.find("certificate"), std::string::npos) << r.err;
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(Failure, BrokenConnectionsStopTheRun) {
  using testing::RawReply;
  for (auto mode : {RawReply::Mode::CloseAfterHead, RawReply::Mode::CloseMidBody, RawReply::Mode::EndlessHeaders}) {
    testing::RawServer broken(RawReply{mode, ""});
    auto r = run({"a.txt", "b.txt"}, settingsFor(broken.baseUrl(), broken.caFile()));
    EXPECT_EQ(r.out, "Uploading a.txt\n");
    EXPECT_EQ(r.err.rfind("lomars: " + broken.baseUrl() + "/storage/v1/object/lomar/a.txt: ", 0), 0u) << r.err;
    // The first line break must also be the last character, so there is exactly one line. An empty
    // string would pass this check too, since find gives npos and size() - 1 wraps round to the
    // same value; the prefix check above is what rules that out.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    EXPECT_EQ(r.status, 2);
  }
}

}  // namespace
}  // namespace lomars

namespace lomars {
namespace {

// Servers that misbehave in every way a network can, through the built tool: each run ends with one
// clear line or the refusal, the right status, and no crash.
TEST_F(Failure, MisbehavingServers) {
  using testing::RawReply;
  const std::string refusal = R"({"statusCode":"413","error":"Payload too large","message":"The object exceeded the maximum allowed size"})";
  const std::string early = "HTTP/1.1 400 Bad Request\r\nContent-Type: application/json\r\nContent-Length: " +
                            std::to_string(refusal.size()) + "\r\nConnection: close\r\n\r\n" + refusal;
  // 8 MiB is meant to be more than the sockets take in at once, so the tool is still sending when
  // a server answers early or closes.
  file("big.bin", std::string(8 << 20, 'b'));
  struct Case {
    std::string name;
    RawReply::Mode mode;
    std::string reply;
    int status;
    std::string out;  // what standard output must hold after "Uploading big.bin"
  };
  // Only the first case is a refusal: its answer is complete, so it counts although the server had
  // not read the body. The others never give a whole answer. In "answer cut short", for instance,
  // 100 bytes are declared and 6 arrive.
  for (const Case& c : std::vector<Case>{
           {"answers before reading the body", RawReply::Mode::SendBeforeBody, early, 1,
            "The object exceeded the maximum allowed size\n"},
           {"answer cut short", RawReply::Mode::SendThenClose, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"Key\"", 2, ""},
           {"not HTTP", RawReply::Mode::SendThenClose, "220 smtp.example.com ESMTP\r\n", 2, ""},
           {"closed before the answer", RawReply::Mode::CloseAfterHead, "", 2, ""}}) {
    testing::RawServer raw(RawReply{c.mode, c.reply});
    auto r = run({"big.bin", "a.txt"}, settingsFor(raw.baseUrl(), raw.caFile()));
    EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.out << r.err;
    if (c.status == 2) {
      EXPECT_EQ(r.out, "Uploading big.bin\n") << c.name;
      EXPECT_EQ(r.err.rfind("lomars: " + raw.baseUrl() + "/storage/v1/object/lomar/big.bin: ", 0), 0u)
          << c.name << ": " << r.err;
      EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << c.name << ": " << r.err;
    } else {
      // Only the start is compared, because a refusal does not stop the run and the lines for
      // a.txt follow.
      EXPECT_EQ(r.out.rfind("Uploading big.bin\n" + c.out, 0), 0u) << c.name << ": " << r.out;
    }
  }
}

// A connection that closes cleanly in the middle of an answer, at any point before its end, is a
// broken connection whatever the status: never the service's refusal (exit 1) nor a malformed answer.
TEST_F(Failure, AnswerCutShortIsABrokenConnection) {
  using testing::RawReply;
  struct Whole {
    std::string statusLine, body;
  };
  // Sent whole, these would be a refusal in JSON, a refusal in HTML and a success. Once cut they
  // must all end the same way, so neither the status nor the kind of body may decide the outcome
  // before the answer is known to be complete.
  const std::vector<Whole> answers{
      {"HTTP/1.1 400 Bad Request", R"({"statusCode":"400","error":"InvalidKey","message":"Invalid key: a.txt"})"},
      {"HTTP/1.1 502 Bad Gateway", "<html><body>502 Bad Gateway</body></html>"},
      {"HTTP/1.1 200 OK", R"({"Key":"lomar/a.txt","Id":"0b2e6e47"})"}};
  struct Cut {
    std::string name;
    std::function<std::string(const Whole&)> bytes;  // what is sent before the close
  };
  const std::string type = "Content-Type: application/json\r\n";
  // Declares the size of the whole body, so the 10 bytes sent by the cut that uses it fall short:
  // for the 200 answer, 10 of 37.
  auto length = [](const Whole& a) { return "Content-Length: " + std::to_string(a.body.size()) + "\r\n"; };
  // The cuts move from the first line to the very end of the answer. The first keeps 11
  // characters, such as "HTTP/1.1 40", and so ends inside the status code. The lambdas that
  // capture by reference use type and length, which live as long as this list does.
  const std::vector<Cut> cuts{
      {"in the middle of the status line", [](const Whole& a) { return a.statusLine.substr(0, 11); }},
      {"after the status line", [](const Whole& a) { return a.statusLine + "\r\n"; }},
      {"in the middle of a header line", [](const Whole& a) { return a.statusLine + "\r\nContent-Ty"; }},
      {"after a header line, before the blank line", [&](const Whole& a) { return a.statusLine + "\r\n" + type; }},
      {"in the middle of a body of declared length",
       [&](const Whole& a) { return a.statusLine + "\r\n" + type + length(a) + "\r\n" + a.body.substr(0, 10); }},
      {"in the middle of a chunked body",
       [&](const Whole& a) {
         std::string half = a.body.substr(0, 10);
         // "a" is 10 in hexadecimal, the size of half, so this chunk is whole in itself. What is
         // lacking is the rest of the body and the zero-sized chunk that ends it.
         return a.statusLine + "\r\n" + type + "Transfer-Encoding: chunked\r\n\r\n" + "a\r\n" + half + "\r\n";
       }},
      {"after the last chunk's data, before the last chunk",
       [&](const Whole& a) {
         // The chunk size in hexadecimal, such as "25" for the 37 bytes of the 200 answer. In this
         // cut the whole JSON or HTML arrives and only the closing zero-sized chunk is missing, so
         // a reader that judged by the body alone would take it for a complete answer.
         char size[16];
         std::snprintf(size, sizeof size, "%zx", a.body.size());
         return a.statusLine + "\r\n" + type + "Transfer-Encoding: chunked\r\n\r\n" + size + "\r\n" + a.body + "\r\n";
       }}};
  for (const Whole& answer : answers) {
    for (const Cut& cut : cuts) {
      std::string what = answer.statusLine + ", cut " + cut.name;
      testing::RawServer raw(RawReply{RawReply::Mode::SendThenClose, cut.bytes(answer)});
      auto r = run({"a.txt", "b.txt"}, settingsFor(raw.baseUrl(), raw.caFile()));
      EXPECT_EQ(r.status, 2) << what << "\n" << r.out << r.err;
      EXPECT_EQ(r.out, "Uploading a.txt\n") << what;
      EXPECT_EQ(r.err.rfind("lomars: " + raw.baseUrl() + "/storage/v1/object/lomar/a.txt: the answer was cut short (", 0),
                0u)
          << what << ": " << r.err;
      EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << what << ": " << r.err;
      // One connection means that a.txt was not sent again and b.txt was not tried.
      // StaleConnection below shows the other case, where a request on a reused connection does go
      // out again.
      EXPECT_EQ(raw.connections(), 1) << what << ": the run stops at the broken connection";
    }
  }
}

// An answer that says nothing is told by its status line; one that claims a length no answer can have,
// or has a line too long to be read, is a malformed answer, never a success nor "Out of memory".
TEST_F(Failure, AnswersThatSayNothingOrTooMuch) {
  using testing::RawReply;
  auto answer = [](const std::string& statusLine, const std::string& fields, const std::string& body) {
    return statusLine + "\r\n" + fields + "Connection: close\r\n\r\n" + body;
  };
  auto sized = [](const std::string& body) { return "Content-Length: " + std::to_string(body.size()) + "\r\n"; };
  const std::string json = "Content-Type: application/json\r\n";
  // The body of a successful upload, 65 bytes long. With the impossible lengths below it must not
  // be taken for a success, even where it arrives whole.
  const std::string stored = R"({"Key":"lomar/a.txt","Id":"0b2e6e47-5f0c-4c4e-9b8e-3d7a1c2b9f10"})";
  struct Case {
    std::string name, reply;
    int status;
    std::string out, err;  // after "Uploading a.txt"; after "lomars: URL: "
  };
  // The length cases sit on both sides of the signed 64-bit limit: 9223372036854775807 is 2^63 - 1
  // and still a usable length, so the early close makes it a cut answer, while one more is
  // malformed whatever arrives. The reason phrase of 200,000 characters is well over 100 KiB,
  // which is 102,400 bytes. A body of white space counts as no message, just like an empty one.
  for (const Case& c : std::vector<Case>{
           {"an empty refusal", answer("HTTP/1.1 503 Service Unavailable", sized(""), ""), 1,
            "503 Service Unavailable (the service sent no message)\n", ""},
           {"a refusal of white space", answer("HTTP/1.1 502 Bad Gateway", sized(" \r\n"), " \r\n"), 1,
            "502 Bad Gateway (the service sent no message)\n", ""},
           {"an empty message", answer("HTTP/1.1 400 Bad Request", json + sized(R"({"message":""})"), R"({"message":""})"),
            1, "400 Bad Request (the service sent no message)\n", ""},
           {"an empty refusal without a reason phrase", answer("HTTP/1.1 503", sized(""), ""), 1,
            "503 (the service sent no message)\n", ""},
           {"a length past 2^63, closed early",
            answer("HTTP/1.1 200 OK", json + "Content-Length: 99999999999999999999999\r\n", stored.substr(0, 60)), 2, "",
            "malformed answer (HTTP 200): its Content-Length is past 2^63 bytes\n"},
           {"a length one past 2^63 - 1",
            answer("HTTP/1.1 200 OK", json + "Content-Length: 9223372036854775808\r\n", stored), 2, "",
            "malformed answer (HTTP 200): its Content-Length is past 2^63 bytes\n"},
           {"the largest length, closed early",
            answer("HTTP/1.1 200 OK", json + "Content-Length: 9223372036854775807\r\n", stored), 2, "",
            "the answer was cut short ("},
           {"a reason phrase of 200,000 characters",
            answer("HTTP/1.1 400 " + std::string(200000, 'r'), sized(""), ""), 2, "",
            "malformed answer: a line of its head is longer than 100 KiB\n"}}) {
    testing::RawServer raw(RawReply{RawReply::Mode::SendThenClose, c.reply});
    auto r = run({"a.txt", "b.txt"}, settingsFor(raw.baseUrl(), raw.caFile()));
    EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.out << r.err;
    if (c.status == 1) {
      // The server gives the same reply to both uploads, so the status line's text appears once
      // under each path and the run still reaches its summary.
      EXPECT_EQ(r.out, "Uploading a.txt\n" + c.out + "Uploading b.txt\n" + c.out +
                           "Positional arguments: [a.txt, b.txt]\nDone\n")
          << c.name;
      EXPECT_EQ(r.err, "") << c.name;
    } else {
      EXPECT_EQ(r.out, "Uploading a.txt\n") << c.name;
      // Where c.err ends in a line break, this and the check below fix the whole line; the "cut
      // short" entry stops at its bracket and leaves the detail open.
      EXPECT_EQ(r.err.rfind("lomars: " + raw.baseUrl() + "/storage/v1/object/lomar/a.txt: " + c.err, 0), 0u)
          << c.name << ": " << r.err;
      EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << c.name << ": " << r.err;
    }
  }
}

TEST_F(Failure, RedirectLoopEndsTheRun) {
  // Each request is sent back to its own target, so following redirects would never end by itself.
  // The limit of 5 has to stop it, and the error names the URL.
  server.setScript([](const testing::RecordedRequest& r) -> std::optional<Answer> {
    return Answer{308, "", "", {{"Location", r.target}}};
  });
  auto r = run({"a.txt"});
  EXPECT_EQ(r.out, "Uploading a.txt\n");
  EXPECT_EQ(r.err, "lomars: " + server.baseUrl() + "/storage/v1/object/lomar/a.txt: too many redirects (more than 5)\n");
  EXPECT_EQ(r.status, 2);
}

TEST_F(Failure, RedirectElsewhereCarriesNoCredentials) {
  testing::ServerOptions options;
  // The certificate is made for localhost, so the redirect's URL below has to use that name and
  // not an address, or the handshake would fail and the test would show nothing about credentials.
  options.hosts = {"localhost"};
  testing::StorageServer elsewhere(options);
  std::ifstream ours(server.caFile()), theirs(elsewhere.caFile());
  std::ostringstream both;
  // Each server has its own authority. PEM files can be joined end to end, so one bundle lets the
  // run trust both the server it starts from and the one it is sent to.
  both << ours.rdbuf() << theirs.rdbuf();
  std::string elsewhereUrl = "https://localhost:" + std::to_string(elsewhere.port());
  // A 307 keeps the method and the body, so the file itself must arrive at the other server, and
  // only the credentials stay behind.
  server.queueAnswers({Answer{307, "", "", {{"Location", elsewhereUrl + "/storage/v1/object/lomar/a.txt"}}}});
  auto r = run({"a.txt"}, {{"SSL_CERT_FILE", file("both.pem", both.str())}});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(elsewhere.object("a.txt"), "a");
  // requests() returns a copy: keep it alive while its headers are walked.
  const auto arrived = elsewhere.requests();
  ASSERT_EQ(arrived.size(), 1u);
  for (const auto& h : arrived[0].headers) {
    EXPECT_FALSE(equalsIgnoringCase(h.name, "authorization")) << h.value;
    EXPECT_FALSE(equalsIgnoringCase(h.name, "apikey")) << h.value;
    // Looks for the key in the value of each header, so it would also be noticed under a name
    // other than the two checked above.
    EXPECT_EQ(h.value.find(key), std::string::npos) << h.name;
  }
}

TEST_F(Failure, RedirectToPlainHttpSendsNothingThere) {
  testing::ServerOptions plain;
  plain.tls = false;
  testing::StorageServer elsewhere(plain);
  std::string from = server.baseUrl() + "/storage/v1/object/lomar/a.txt";
  std::string to = elsewhere.baseUrl() + "/storage/v1/object/lomar/a.txt";
  server.queueAnswers({Answer{308, "", "", {{"Location", to}}}});
  auto r = run({"a.txt", "b.txt"});
  EXPECT_EQ(r.out, "Uploading a.txt\n");
  EXPECT_EQ(r.err, "lomars: " + from + ": refusing to follow a redirect from https to http (" + to + ")\n");
  EXPECT_EQ(r.status, 2);
  // No connection at all, not just no request: the redirect is refused from its URL, before
  // anything is opened towards the plain server.
  EXPECT_EQ(elsewhere.connections(), 0);
}

// Answers are read up to 1 MiB: a refusal that size is printed whole, a larger one stops the run.
TEST_F(Failure, HugeAnswerStopsTheRun) {
  const std::string wrapper = R"({"message":""})";
  // The wrapper takes 14 bytes, so the message is 1,048,562 characters and the whole body exactly
  // 1 MiB, the largest that is accepted.
  std::string message((1 << 20) - wrapper.size(), 'm');
  server.queueAnswers({Answer{400, "application/json", R"({"message":")" + message + R"("})", {}}});
  auto r = run({"a.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Uploading a.txt\n" + message + "\nPositional arguments: [a.txt]\nDone\n");

  for (int status : {200, 400}) {
    // The extra m makes the body one byte longer than 1 MiB. With status 200 it also lacks a
    // "Key", yet the size is what gets reported, so the limit applies before the body is
    // interpreted.
    server.queueAnswers({Answer{status, "application/json", R"({"message":")" + message + R"(m"})", {}}});
    r = run({"a.txt", "b.txt"});
    EXPECT_EQ(r.status, 2) << status;
    EXPECT_EQ(r.out, "Uploading a.txt\n") << status;
    EXPECT_EQ(r.err, "lomars: " + server.baseUrl() + "/storage/v1/object/lomar/a.txt: answer larger than 1 MiB\n")
        << status;
  }
}

// A server that answers 200 and closes before it has read the body: libcurl stops sending, and the
// object can't be whole.
TEST_F(Failure, SuccessBeforeTheWholeFileIsAFailure) {
  const std::string stored = R"({"Key":"lomar/big.bin"})";
  testing::RawServer early(testing::RawReply{
      testing::RawReply::Mode::SendBeforeBody,
      "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(stored.size()) +
          "\r\nConnection: close\r\n\r\n" + stored});
  // The same early answer as in MisbehavingServers, but with a success status. A refusal can be
  // believed before the file is through, a success can't, and 32 MiB keeps the tool sending when
  // it comes.
  file("big.bin", std::string(32 << 20, 'b'));
  auto r = run({"big.bin", "a.txt"}, settingsFor(early.baseUrl(), early.caFile()));
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "Uploading big.bin\n");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(r.err, m, std::regex("lomars: " + early.baseUrl() +
                                                    "/storage/v1/object/lomar/big.bin: the service answered before "
                                                    "the whole file was sent \\(([0-9]+) of ([0-9]+) bytes\\)\n")))
      << r.err;
  // The two captured numbers are the bytes sent and the bytes due. The second is greater than the
  // file's 33,554,432 bytes because it counts the request's whole body, not the file alone.
  EXPECT_LT(std::stoull(m[1]), std::stoull(m[2]));
  EXPECT_GT(std::stoull(m[2]), 32u << 20);
}

TEST_F(Failure, CertificateDirectoryAloneIsTrusted) {
  if (testing::toolIsWindows())
    GTEST_SKIP() << "the Windows tool reads no CA folder: Schannel has none, and SSL_CERT_DIR is not used";
  std::string hashed = dir.path() + "/ca";
  std::string other = dir.path() + "/other";
  // Started only for its certificate authority; no run contacts it. The folder made from it holds
  // a real certificate that did not sign the server's, so the second run shows that having a
  // folder is not enough: the right authority must be in it.
  testing::RawServer stranger(testing::RawReply{testing::RawReply::Mode::CloseAfterHead, ""});
  testing::addHashedCertificate(hashed, server.caFile());
  testing::addHashedCertificate(other, stranger.caFile());

  auto r = run({"a.txt"}, {{"SSL_CERT_FILE", std::nullopt}, {"SSL_CERT_DIR", hashed}});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(server.object("a.txt"), "a");

  // Uses b.txt because the first run has already stored a.txt, whose presence would say nothing
  // about this one.
  r = run({"b.txt"}, {{"SSL_CERT_FILE", std::nullopt}, {"SSL_CERT_DIR", other}});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("certificate"), std::string::npos) << r.err;
  EXPECT_FALSE(server.object("b.txt"));
}

// A path that a message quotes (here libcurl's, naming a CA file it can't read) reads as it was
// written: its backslashes are not doubled, and none of it is taken for an escape.
TEST_F(Failure, APathInAMessageReadsAsWritten) {
  const std::string caFile = dir.path() + "/no\\nope\\x41\\u2028.pem";
  auto r = run({"a.txt"}, {{"SSL_CERT_FILE", caFile}});
  EXPECT_EQ(r.status, 2);
  // libcurl's words on Linux; the tool's own on Windows, which reads the file itself.
  EXPECT_EQ(r.err.rfind(testing::toolIsWindows() ? "lomars: SSL_CERT_FILE: cannot read "
                                                 : "lomars: " + server.baseUrl() + "/storage/v1/object/lomar/a.txt: ",
                        0),
            0u)
      << r.err;
  // The search is for the exact path, so doubled backslashes or a decoded \x41 would make it fail.
  // A decoded \n would also break the one-line check that follows.
  EXPECT_NE(r.err.find(caFile), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  EXPECT_FALSE(server.object("a.txt"));
}

// A kept-alive connection that the server drops as the next request arrives: the request goes out
// again on a new connection and the run carries on.
class StaleConnection : public UploadFixture {
 protected:
  // options() is static because it runs before the base class is constructed.
  StaleConnection() : UploadFixture(options()) {}
  static testing::ServerOptions options() {
    testing::ServerOptions o;
    // The count is held by a shared_ptr so that copies of the callback made along with the options
    // keep counting together.
    auto seen = std::make_shared<std::atomic<int>>(0);
    // True once only. On connection 1, a.txt brings the count to 1 and b.bin to 2, which drops the
    // connection. The repeated request arrives on connection 2, where the first condition fails,
    // so it is not counted and is served.
    o.closeAfterHead = [seen](const testing::RecordedRequest& r) { return r.connection == 1 && ++*seen == 2; };
    return o;
  }
};

TEST_F(StaleConnection, RequestIsSentAgainOnANewConnection) {
  file("a.txt", "first file");
  // Too large for the sockets' buffers, so the server's close cuts the body short.
  std::string big(8 << 20, '\x7f');
  file("b.bin", big);
  auto r = run({"a.txt", "b.bin"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "Uploading a.txt\nUploading b.bin\nPositional arguments: [a.txt, b.bin]\nDone\n");
  EXPECT_EQ(server.object("a.txt"), "first file");
  EXPECT_TRUE(server.object("b.bin") == big);
  // The first connection carried both requests until it was dropped, and the second carried the
  // repeat. A higher number would mean the connection was not being reused, and the test would not
  // be about a stale one.
  EXPECT_EQ(server.connections(), 2);
}

}  // namespace
}  // namespace lomars
