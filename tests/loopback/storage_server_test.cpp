// The loopback storage server itself, spoken to by a client far simpler than the tool: the gateway's
// refusal of a request without a key, and the requests the server refuses to read.
#include "loopback/storage_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <stdexcept>

namespace lomars {
namespace {

using testing::ServerOptions;
using testing::StorageServer;

const std::string key = "gateway-test-key";
const std::string noApiKey = "HTTP/1.1 401 Unauthorized\r\nContent-Type: application/json\r\nContent-Length: 41\r\n\r\n"
                             R"({"message":"No API key found in request"})";

// Sends `bytes` over a fresh plain connection, ends the sending side and returns all that comes back
// until the server closes.
std::string talk(uint16_t port, const std::string& bytes) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(bytes.size())) {
    ::close(fd);
    throw std::runtime_error("sending to the server failed");
  }
  ::shutdown(fd, SHUT_WR);
  std::string answer;
  char block[4096];
  for (ssize_t n; (n = ::recv(fd, block, sizeof block, 0)) > 0;) answer.append(block, static_cast<std::size_t>(n));
  ::close(fd);
  return answer;
}

// An upload of "hello" as the tool makes it, with the header lines `extra` (each ending in CR LF).
std::string upload(const std::string& target, const std::string& extra) {
  const std::string body =
      "--b\r\ncontent-type: text/plain\r\ncontent-disposition: form-data; name=\"\"; filename=\"a.txt\"\r\n\r\n"
      "hello\r\n--b--\r\n";
  return "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra +
         "Content-Type: multipart/form-data; boundary=b\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + body;
}

class StorageServerTest : public ::testing::Test {
 protected:
  StorageServerTest() : server(options()) {}

  static ServerOptions options() {
    ServerOptions o;
    o.tls = false;
    o.apiKeys = {key};
    return o;
  }

  StorageServer server;
};

TEST_F(StorageServerTest, GatewayRefusesARequestWithoutApiKeyBeforeTheServiceSeesIt) {
  const std::string object = "/storage/v1/object/lomar/a.txt";
  const std::string bearer = "Authorization: Bearer " + key + "\r\n";
  struct Case {
    std::string name;
    std::string request;
    std::string answerStart;
    std::string bodyHas;       // empty: answerStart is the whole answer
  };
  for (const Case& c : std::vector<Case>{
           {"no apikey", upload(object, bearer), noApiKey, ""},
           {"no credentials at all", upload(object, ""), noApiKey, ""},
           {"no apikey, unknown route", upload("/storage/v1/bucket", bearer), noApiKey, ""},
           {"wrong apikey", upload(object, bearer + "apikey: other\r\n"), "HTTP/1.1 400 ", "invalid signature"},
           {"apikey only", upload(object, "apikey: " + key + "\r\n"), "HTTP/1.1 400 ", "invalid signature"}}) {
    std::string answer = talk(server.port(), c.request);
    if (c.bodyHas.empty()) {
      EXPECT_EQ(answer, c.answerStart) << c.name;
    } else {
      EXPECT_EQ(answer.rfind(c.answerStart, 0), 0u) << c.name << ": " << answer;
      EXPECT_NE(answer.find(c.bodyHas), std::string::npos) << c.name << ": " << answer;
    }
  }
  EXPECT_TRUE(server.objectNames().empty());

  // The same request with both headers is the service's; the connection stays open after a refusal.
  std::string answers = talk(server.port(), upload(object, bearer) + upload(object, bearer + "apikey: " + key + "\r\n"));
  EXPECT_EQ(answers.substr(0, noApiKey.size()), noApiKey);
  EXPECT_EQ(answers.find("HTTP/1.1 200 OK\r\n", noApiKey.size()), noApiKey.size()) << answers;
  EXPECT_EQ(server.object("a.txt"), "hello");
  EXPECT_EQ(server.requests().size(), 7u);
}

// A publishable or secret key is checked by the gateway, which puts a token of its own in
// "Authorization" unless that holds another bearer token; the service checks that one as a JWT.
TEST(StorageServerKeys, TheGatewayTakesAnOpaqueKeyInApikeyAlone) {
  const std::string opaque = "sb_publishable_gateway-test";
  ServerOptions options;
  options.tls = false;
  options.apiKeys = {key, opaque};
  StorageServer server(options);
  const std::string object = "/storage/v1/object/lomar/";
  const std::string apikey = "apikey: " + opaque + "\r\n";
  struct Case {
    std::string name, headers, answerStart, bodyHas;
  };
  for (const Case& c : std::vector<Case>{
           {"apikey-alone", apikey, "HTTP/1.1 200 OK\r\n", ""},
           {"own-bearer-replaced", apikey + "Authorization: Bearer " + opaque + "\r\n", "HTTP/1.1 200 OK\r\n", ""},
           {"project-jwt", apikey + "Authorization: Bearer " + key + "\r\n", "HTTP/1.1 200 OK\r\n", ""},
           {"no-jwt", apikey + "Authorization: Bearer other\r\n", "HTTP/1.1 400 ", "Invalid Compact JWS"},
           {"unknown-key", "apikey: sb_publishable_other\r\n", "HTTP/1.1 400 ", "invalid signature"},
           {"two-apikeys", apikey + "apikey: " + key + "\r\n", "HTTP/1.1 400 ", "invalid signature"}}) {
    std::string answer = talk(server.port(), upload(object + c.name, c.headers));
    EXPECT_EQ(answer.rfind(c.answerStart, 0), 0u) << c.name << ": " << answer;
    EXPECT_NE(answer.find(c.bodyHas), std::string::npos) << c.name << ": " << answer;
  }
  EXPECT_EQ(server.objectNames(),
            (std::vector<std::string>{"apikey-alone", "own-bearer-replaced", "project-jwt"}));
}

TEST_F(StorageServerTest, RequestsItDoesNotReadAreRefusedAndEndTheConnection) {
  const std::string good = upload("/storage/v1/object/lomar/a.txt", "apikey: " + key + "\r\n");
  auto replace = [&](const std::string& from, const std::string& to) {
    std::string request = good;
    return request.replace(request.find(from), from.size(), to);
  };
  struct Case {
    std::string name;
    std::string request;
  };
  for (const Case& c : std::vector<Case>{
           {"HTTP/1.0", replace(" HTTP/1.1\r\n", " HTTP/1.0\r\n")},
           {"no version", replace(" HTTP/1.1\r\n", "\r\n")},
           {"chunked body", replace("Content-Length:", "Transfer-Encoding: chunked\r\nContent-Length:")},
           {"expects 100-continue", replace("Host:", "Expect: 100-continue\r\nHost:")},
           {"two lengths", replace("Content-Length:", "Content-Length: 1\r\nContent-Length:")},
           {"length not a number", replace("Content-Length: ", "Content-Length: +")},
           {"header without a colon", replace("Host: 127.0.0.1", "Host 127.0.0.1")},
           {"bare line feed", replace("Host: 127.0.0.1\r\n", "Host: 127.0.0.1\n")},
           {"head over 64 KiB", replace("Host:", "X-Filler: " + std::string(70000, 'f') + "\r\nHost:")}}) {
    // A good request after the refused one would be answered if the connection went on.
    std::string answer = talk(server.port(), c.request + good);
    EXPECT_EQ(answer.rfind("HTTP/1.1 400 Bad Request\r\n", 0), 0u) << c.name << ": " << answer;
    EXPECT_EQ(answer.find("HTTP/1.1", 1), std::string::npos) << c.name << ": " << answer;
    EXPECT_NE(answer.find("Connection: close\r\n"), std::string::npos) << c.name;
  }
  EXPECT_TRUE(server.objectNames().empty());
  EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace lomars
