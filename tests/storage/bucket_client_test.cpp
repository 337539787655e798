// The bucket client against a loopback service, in-process: the exact request it sends, how each kind
// of answer comes back, redirects and connection reuse.
#include "storage/bucket_client.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <regex>

#include "errors.h"
#include "loopback/storage_server.h"
#include "loopback/temp_dir.h"
#include "storage/service_client.h"
#include "storage/storage_error.h"
#include "support/raw_server.h"

namespace lomars {
namespace {

using testing::Answer;
using testing::RecordedRequest;
using testing::StorageServer;
using testing::TempDir;
using testing::headerValues;

const std::string key = "eyJhbGciOiJIUzI1NiJ9.eyJyb2xlIjoiYW5vbiJ9.dGVzdA";
const std::string json = "application/json; charset=utf-8";

// Fails the test unless the header came exactly once, so a duplicate is caught as well. It uses
// EXPECT, as ASSERT can't be used in a function that returns a value, and gives an empty string
// when the header is missing.
std::string onlyHeader(const RecordedRequest& r, const std::string& name) {
  auto values = headerValues(r, name);
  EXPECT_EQ(values.size(), 1u) << name;
  return values.empty() ? std::string() : values[0];
}

// The settings of a run against `baseUrl` that trusts the authorities of `caFile` (none named: the
// system's).
ServiceSettings trusting(const std::string& baseUrl, const std::string& caFile) {
  ServiceSettings settings{baseUrl, {{"SUPABASE_ANON_KEY", key}}, {}};
  settings.network.caFile = caFile;
  return settings;
}

// Each test gets its own service and client, so the recorded requests start empty. server stands
// before client because members are built in that order and the client's settings need the
// server's URL and CA file.
class BucketClientTest : public ::testing::Test {
 protected:
  BucketClientTest() : server(options()), client(trusting(server.baseUrl(), server.caFile())) {}

  static testing::ServerOptions options() {
    testing::ServerOptions o;
    o.apiKeys = {key};
    return o;
  }

  // The path serves as both the object's name and the local file to read, so the tests can look
  // the object up by the path they wrote.
  std::string upload(const std::string& path) { return client.storage.bucket("lomar").upload(path, LocalFile{path}); }
  std::string update(const std::string& path) { return client.storage.bucket("lomar").update(path, LocalFile{path}); }

  StorageServer server;
  ServiceClient client;
  TempDir dir;
};

TEST_F(BucketClientTest, UploadSendsOneWellFormedMultipartRequest) {
  std::string content(100, '\x89');
  std::string path = dir.write("a.png", content);
  EXPECT_EQ(upload(path), "lomar/" + path);

  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  const RecordedRequest& r = requests[0];
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.target, "/storage/v1/object/lomar/" + path);  // an absolute path keeps its slash
  EXPECT_EQ(onlyHeader(r, "X-Client-Info"), "lomars/0.0.1");
  EXPECT_EQ(onlyHeader(r, "x-upsert"), "false");
  EXPECT_EQ(onlyHeader(r, "Authorization"), "Bearer " + key);
  EXPECT_EQ(onlyHeader(r, "apikey"), key);
  // The length of the whole body is known before sending, so it goes out with Content-Length and
  // not in chunks. libcurl may add Expect: 100-continue to a request with a body by itself, so its
  // absence is checked too.
  EXPECT_TRUE(headerValues(r, "Transfer-Encoding").empty());
  EXPECT_TRUE(headerValues(r, "Expect").empty());

  std::smatch m;
  std::string type = onlyHeader(r, "Content-Type");
  // The boundary's last 51 characters aren't fixed, so it is captured and the expected body is
  // built around it. Its length is 19 + 51 = 70, the most that multipart allows.
  ASSERT_TRUE(std::regex_match(type, m, std::regex("multipart/form-data; boundary=(lomars-libcurl-bnd-[-+_.0-9A-Za-z]{51})")))
      << type;
  std::string b = m[1];
  std::string expected = "--" + b + "\r\ncontent-disposition: form-data; name=\"cacheControl\"\r\n\r\n3600\r\n" +
                         "--" + b + "\r\ncontent-type: image/png\r\ncontent-disposition: form-data; name=\"\"; filename=\"" +
                         path + "\"\r\n\r\n" + content + "\r\n--" + b + "--\r\n";
  EXPECT_EQ(r.body, expected);
  EXPECT_EQ(onlyHeader(r, "Content-Length"), std::to_string(expected.size()));
  // The 359 bytes are the framing and the cacheControl field, with the 70-character boundary used
  // three times; the 9 is the length of image/png and the 100 the file's content.
  EXPECT_EQ(expected.size(), 359 + 9 + path.size() + 100);
  EXPECT_EQ(server.object(path), content);
  EXPECT_EQ(server.objectType(path), "image/png");
}

TEST_F(BucketClientTest, UpdateSendsPutAndReplaces) {
  std::string path = dir.write("notes.txt", "first");
  upload(path);
  try {
    upload(path);
    FAIL() << "a second upload of the same name must be refused";
  } catch (const StorageError& e) {
    EXPECT_EQ(e.error, "Duplicate");
    EXPECT_EQ(e.statusCode, "409");
    EXPECT_EQ(e.message, "The resource already exists");
  }
  dir.write("notes.txt", "second");
  EXPECT_EQ(update(path), "lomar/" + path);
  EXPECT_EQ(server.object(path), "second");
  auto requests = server.requests();
  // The refused upload counts too, which makes the update the third request.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[2].method, "PUT");
  EXPECT_EQ(onlyHeader(requests[2], "x-upsert"), "false");
}

TEST_F(BucketClientTest, ObjectNamesGoIntoTheUrlEncoded) {
  // The object's name is the path as given; the file is read from the same path.
  struct Case {
    std::string path;
    std::string target;  // after /storage/v1/object/lomar
    std::string stored;  // name the service stores
  };
  // A question mark in a name must be sent as %3F, or it would start the URL's query and both
  // e.png names would mean one object. Dot segments are resolved before sending, so c/../d.txt is
  // stored as d.txt.
  for (const Case& c : std::vector<Case>{
           {"my photos/a.png", "/my%20photos/a.png", "my photos/a.png"},
           {"./b.txt", "/b.txt", "b.txt"},
           {"c/../d.txt", "/d.txt", "d.txt"},
           {"e.png?v=1", "/e.png%3Fv=1", "e.png?v=1"},
           {"e.png?v=2", "/e.png%3Fv=2", "e.png?v=2"}}) {
    dir.write(c.path == "c/../d.txt" ? "d.txt" : c.path, "bytes of " + c.path);
    // Creates the directory c, which has to exist for the system to open c/../d.txt.
    dir.write("c/other", "");
    // Relative paths are read from the working directory, which belongs to the whole process and
    // stays changed after this test.
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    upload(c.path);
    EXPECT_EQ(server.requests().back().target, "/storage/v1/object/lomar" + c.target) << c.path;
    EXPECT_EQ(server.object(c.stored), "bytes of " + c.path) << c.path;
  }
}

TEST_F(BucketClientTest, AuthorizingSenderKeepsCredentialsTheRequestAlreadyHas) {
  std::string path = dir.write("a.txt", "a");
  auto file = std::make_shared<const OpenFile>(OpenFile::open(path));
  FormRequest request("PUT", server.baseUrl() + "/storage/v1/object/lomar/a.txt");
  // Header names match in any case, so the sender must notice these two and add no second one,
  // which onlyHeader would report. "own value" isn't the key the server was given, but only the
  // recorded request is checked, not the answer.
  request.headers.set("AUTHORIZATION", "Bearer " + key);
  request.headers.set("ApiKey", "own value");
  request.files.push_back(FilePart{path, MediaDescriptor("text", "plain"), file});
  AuthorizingSender sender(trusting(server.baseUrl(), server.caFile()));
  sender.send(request);
  auto r = server.requests().back();
  EXPECT_EQ(onlyHeader(r, "authorization"), "Bearer " + key);
  EXPECT_EQ(onlyHeader(r, "apikey"), "own value");
}

TEST_F(BucketClientTest, ConsecutiveUploadsShareOneConnection) {
  // The first file is empty and the last has 19000 bytes. Each upload asks for the bucket anew, so
  // the client must keep the connection for all twenty to share it.
  for (int i = 0; i < 20; ++i) upload(dir.write(std::to_string(i) + ".txt", std::string(i * 1000, 'x')));
  EXPECT_EQ(server.requests().size(), 20u);
  EXPECT_EQ(server.connections(), 1);
}

struct AnswerCase {
  std::string name;
  Answer answer;
  // What upload did: returned a key, or threw StorageError, FormatError or AnswerError, in that
  // order.
  enum Kind { stored, refusal, format, malformed } kind;
};

TEST_F(BucketClientTest, EachKindOfAnswerComesBackAsItsOwnKind) {
  std::string path = dir.write("a.txt", "a");
  const std::string dup = R"({"statusCode":"409","error":"Duplicate","message":"The resource already exists"})";
  for (const AnswerCase& c : std::vector<AnswerCase>{
           {"success", {200, json, R"({"Id":"x","Key":"lomar/a.txt"})", {}}, AnswerCase::stored},
           {"201 is success", {201, json, R"({"Key":"lomar/a.txt"})", {}}, AnswerCase::stored},
           {"not JSON", {200, json, "<html>", {}}, AnswerCase::format},
           {"bad UTF-8", {200, json, "{\"Key\":\"\xff\"}", {}}, AnswerCase::format},
           {"content type doesn't parse", {200, "application/json;", R"({"Key":"k"})", {}}, AnswerCase::format},
           {"no Key", {200, json, R"({"Id":"x"})", {}}, AnswerCase::malformed},
           {"Key not text", {200, json, R"({"Key":1})", {}}, AnswerCase::malformed},
           {"array", {200, json, R"([])", {}}, AnswerCase::malformed},
           {"refusal", {400, json, dup, {}}, AnswerCase::refusal},
           {"refusal, not JSON", {500, "text/html", "<h1>bad gateway</h1>", {}}, AnswerCase::refusal},
           {"refusal, no content type", {503, "", "", {}}, AnswerCase::refusal},
           {"refusal, undecodable", {400, "text/plain; charset=ascii", "\x80", {}}, AnswerCase::format},
           {"refusal, bad content type", {400, "text", "x", {}}, AnswerCase::format},
           {"refusal, array", {400, json, "[1]", {}}, AnswerCase::malformed},
           {"refusal, message a number", {400, json, R"({"message":1})", {}}, AnswerCase::malformed},
           {"3xx without Location", {302, "", "", {}}, AnswerCase::refusal}}) {
    // The queued answer takes the place of the service's own, so uploading the same path again and
    // again doesn't end in Duplicate.
    server.queueAnswers({c.answer});
    try {
      std::string k = upload(path);
      // Reaching this line means that upload returned, so any kind but stored fails here. An
      // exception of a type not caught below also fails the test.
      EXPECT_EQ(c.kind, AnswerCase::stored) << c.name << " gave the key " << k;
    } catch (const StorageError&) {
      EXPECT_EQ(c.kind, AnswerCase::refusal) << c.name;
    } catch (const FormatError&) {
      EXPECT_EQ(c.kind, AnswerCase::format) << c.name;
    } catch (const AnswerError&) {
      EXPECT_EQ(c.kind, AnswerCase::malformed) << c.name;
    }
  }
}

TEST_F(BucketClientTest, UnreadableFilesFailBeforeAnythingIsSent) {
  // Opening a fifo for reading normally waits for a writer, and none comes here, so a plain
  // blocking open would hang the test.
  ASSERT_EQ(mkfifo((dir.path() + "/fifo").c_str(), 0600), 0);
  for (std::string path : {dir.path() + "/missing", dir.path(), dir.path() + "/fifo", std::string("/dev/null")})
    EXPECT_THROW(upload(path), FileError) << path;
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(BucketClientTest, PathsThatLeaveTheBucketAreRefusedUnsent) {
  dir.write("x.png", "x");
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  EXPECT_THROW(upload("../x.png"), PathError);
  // The first .. cancels sub and the second climbs out of the bucket. sub doesn't exist here, so
  // getting PathError instead of FileError means the name is judged before the file is opened.
  EXPECT_THROW(upload("sub/../../x.png"), PathError);
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(BucketClientTest, SameOriginRedirectKeepsMethodBodyAndCredentials) {
  std::string path = dir.write("a.txt", "redirected bytes");
  // The first redirect is relative to the request's URL, the second absolute. Both codes keep
  // method and body, so the file has to be sent from its start three times; with the queue used
  // up, the service itself answers the last.
  server.queueAnswers({Answer{307, "", "", {{"Location", "/storage/v1/object/lomar/moved.txt"}}},
                       Answer{308, "", "", {{"Location", server.baseUrl() + "/storage/v1/object/lomar/final.txt"}}}});
  EXPECT_EQ(update(path), "lomar/final.txt");
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[2].method, "PUT");
  EXPECT_EQ(requests[2].body, requests[0].body);
  EXPECT_EQ(onlyHeader(requests[2], "apikey"), key);
  EXPECT_EQ(server.object("final.txt"), "redirected bytes");
}

TEST_F(BucketClientTest, RedirectToAnotherOriginDropsCredentials) {
  testing::ServerOptions elsewhere;
  elsewhere.hosts = {"localhost"};
  StorageServer other(elsewhere);
  // Each server has its own authority, so the client must trust both: otherwise the TLS check
  // would stop the redirect before its headers could be examined.
  std::ifstream ours(server.caFile()), theirs(other.caFile());
  std::ostringstream both;
  both << ours.rdbuf() << theirs.rdbuf();
  ServiceClient trustingBoth(trusting(server.baseUrl(), dir.write("both.pem", both.str())));
  std::string path = dir.write("a.txt", "a");
  std::string otherUrl = "https://localhost:" + std::to_string(other.port());
  server.queueAnswers({Answer{308, "", "", {{"Location", otherUrl + "/storage/v1/object/lomar/a.txt"}}}});
  trustingBoth.storage.bucket("lomar").upload(path, LocalFile{path});
  auto requests = other.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_TRUE(headerValues(requests[0], "Authorization").empty());
  EXPECT_TRUE(headerValues(requests[0], "apikey").empty());
  EXPECT_EQ(other.object("a.txt"), "a");
}

TEST_F(BucketClientTest, RedirectFromHttpsToHttpIsRefused) {
  testing::ServerOptions plain;
  plain.tls = false;
  StorageServer other(plain);
  std::string path = dir.write("a.txt", "a");
  std::string from = server.baseUrl() + "/storage/v1/object/lomar/" + path;
  std::string to = other.baseUrl() + "/storage/v1/object/lomar/a.txt";
  server.queueAnswers({Answer{307, "", "", {{"Location", to}}}});
  try {
    upload(path);
    ADD_FAILURE() << "the redirect to http was followed";
  } catch (const TransportError& e) {
    EXPECT_STREQ(e.what(), (from + ": refusing to follow a redirect from https to http (" + to + ")").c_str());
  }
  EXPECT_TRUE(other.requests().empty());
  // An empty request list would also fit a connection that was opened and dropped; the count shows
  // that the http server wasn't contacted at all.
  EXPECT_EQ(other.connections(), 0);
}

TEST_F(BucketClientTest, RedirectLoopStopsAfterFive) {
  std::string path = dir.write("a.txt", "a");
  // Each request is sent back to its own target, so the loop has no end of its own. The six
  // requests are the first one plus five followed redirects.
  server.setScript([](const RecordedRequest& r) -> std::optional<Answer> {
    return Answer{307, "", "", {{"Location", r.target}}};
  });
  EXPECT_THROW(upload(path), TransportError);
  EXPECT_EQ(server.requests().size(), 6u);
}

TEST(BucketClientTransport, FailuresAreTransportErrors) {
  TempDir dir;
  std::string path = dir.write("a.txt", "some bytes");
  // A new client is made for each call, so no connection or trusted CA carries over from one case
  // to the next.
  auto uploadTo = [&](const std::string& baseUrl, const std::string& caFile) {
    ServiceClient client(trusting(baseUrl, caFile));
    client.storage.bucket("lomar").upload(path, LocalFile{path});
  };
  using testing::RawReply;
  using testing::RawServer;
  {
    RawServer untrusted(RawReply{RawReply::Mode::SendThenClose, "HTTP/1.1 200 OK\r\n\r\n"});
    EXPECT_THROW(uploadTo(untrusted.baseUrl(), ""), TransportError) << "unknown CA";
  }
  {
    // The server's own CA is trusted here, so what fails is the certificate's name, example.com,
    // against the host in the URL.
    RawServer wrongHost(RawReply{RawReply::Mode::SendThenClose, "HTTP/1.1 200 OK\r\n\r\n"}, true, {"example.com"});
    EXPECT_THROW(uploadTo(wrongHost.baseUrl(), wrongHost.caFile()), TransportError) << "certificate for another host";
  }
  for (auto mode : {RawReply::Mode::CloseAfterHead, RawReply::Mode::CloseMidBody}) {
    RawServer server(RawReply{mode, ""});
    EXPECT_THROW(uploadTo(server.baseUrl(), server.caFile()), TransportError);
  }
  {
    RawServer garbage(RawReply{RawReply::Mode::SendThenClose, "SMTP ready\r\n\r\n"});
    EXPECT_THROW(uploadTo(garbage.baseUrl(), garbage.caFile()), TransportError) << "not HTTP";
  }
  {
    // The server never finishes its headers, so the client has to give up by itself; otherwise
    // this case would hang.
    RawServer endless(RawReply{RawReply::Mode::EndlessHeaders, ""});
    EXPECT_THROW(uploadTo(endless.baseUrl(), endless.caFile()), TransportError) << "headers never end";
  }
  EXPECT_THROW(uploadTo("https://127.0.0.1:1", ""), TransportError) << "nothing listening";
}

}  // namespace
}  // namespace lomars
