#include "http/http_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "errors.h"
#include "loopback/storage_server.h"
#include "storage/answer.h"
#include "support/raw_server.h"

namespace lomars {
namespace {

using testing::Answer;
using testing::RawReply;
using testing::RawServer;
using testing::StorageServer;

// A body whose source fails part-way, as a file that shrinks while it is being sent.
class FailingBody : public BodyStream {
 public:
  std::size_t read(char* buffer, std::size_t size) override {
    if (sent_ >= 1 << 20) throw FileError("big.bin changed while it was being sent");
    std::size_t n = std::min<std::size_t>(size, (1 << 20) - sent_);
    std::fill_n(buffer, n, 'x');
    sent_ += n;
    return n;
  }
  void rewind() override { sent_ = 0; }

 private:
  std::size_t sent_ = 0;
};

// A body held in memory.
class TextBody : public BodyStream {
 public:
  explicit TextBody(std::string text) : text_(std::move(text)) {}
  std::size_t read(char* buffer, std::size_t size) override {
    std::size_t n = std::min(size, text_.size() - at_);
    std::copy_n(text_.data() + at_, n, buffer);
    at_ += n;
    return n;
  }
  void rewind() override { at_ = 0; }
  std::size_t size() const { return text_.size(); }

 private:
  std::string text_;
  std::size_t at_ = 0;
};

HttpRequest postTo(const std::string& url, TextBody& body) {
  HttpRequest request;
  request.method = "POST";
  request.url = url;
  request.headers.set("X-Client-Info", "lomars/test");
  request.headers.set("Content-Type", "multipart/form-data; boundary=b");
  request.body = &body;
  request.contentLength = body.size();
  return request;
}

// A network where the authorities of `caFile` are trusted.
NetworkSettings trusting(const std::string& caFile) {
  NetworkSettings network;
  network.caFile = caFile;
  return network;
}

// The text of the TransportError that sending `request` ends in; a test failure when it ends otherwise.
std::string transportFailure(HttpClient& client, const HttpRequest& request) {
  try {
    client.send(request);
    ADD_FAILURE() << request.url << ": the exchange counted as a success";
  } catch (const TransportError& e) {
    return e.what();
  }
  return {};
}

StorageServer plainServer() {
  testing::ServerOptions options;
  options.tls = false;
  return StorageServer(options);
}

TEST(HttpClient, ABodyThatFailsAbortsTheRequestAndStoresNothing) {
  StorageServer server = plainServer();
  FailingBody body;
  HttpRequest request;
  request.method = "POST";
  request.url = server.baseUrl() + "/storage/v1/object/lomar/big.bin";
  request.headers.set("content-type", "multipart/form-data; boundary=b");
  request.body = &body;
  request.contentLength = 4 << 20;
  HttpClient client;
  EXPECT_THROW(client.send(request), FileError);
  EXPECT_TRUE(server.objectNames().empty());
}

// The hosted service offers h2 by ALPN; the client must still speak HTTP/1.1, with its header names
// as written.
TEST(HttpClient, SpeaksHttp11WhereTlsOffersH2) {
  testing::ServerOptions options;
  options.alpn = {"h2", "http/1.1"};
  StorageServer server(options);
  server.queueAnswers({Answer{200, "application/json", R"({"Key":"lomar/a"})", {}}});
  TextBody body("--b--\r\n");
  HttpClient client(trusting(server.caFile()));
  HttpResponse response = client.send(postTo(server.baseUrl() + "/storage/v1/object/lomar/a", body));
  EXPECT_EQ(response.status, 200);
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].version, "HTTP/1.1");
  std::vector<std::string> names;
  for (const auto& header : requests[0].headers) names.push_back(header.name);
  EXPECT_NE(std::find(names.begin(), names.end(), "X-Client-Info"), names.end()) << ::testing::PrintToString(names);
  EXPECT_NE(std::find(names.begin(), names.end(), "Content-Type"), names.end()) << ::testing::PrintToString(names);
}

TEST(HttpClient, FoldedHeaderLineContinuesTheField) {
  const std::string body = "{\"Key\":\"lomar/\xc3\xa9\"}";
  RawServer server(RawReply{RawReply::Mode::SendThenClose,
                            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\t ; charset=utf-8\r\n"
                            "X-Empty:\r\n  first\r\n second \r\nContent-Length: " +
                                std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body},
                   false);
  TextBody request("x");
  HttpClient client;
  HttpResponse response = client.send(postTo(server.baseUrl() + "/a", request));
  EXPECT_EQ(response.headers.get("content-type"), "application/json ; charset=utf-8");
  EXPECT_EQ(response.headers.get("x-empty"), "first second");
  EXPECT_EQ(response.headers.get("content-length"), std::to_string(body.size()));
  EXPECT_EQ(answerText(response), "{\"Key\":\"lomar/\u00e9\"}");
}

// A server may drop a kept-alive connection just as the next request arrives. A small body may go
// out whole before the close is seen, a large one is cut by it; either way nothing was stored, and
// the request goes out again on a new connection, with the body from its start.
TEST(HttpClient, RequestCutOnAReusedConnectionIsSentAgainWhole) {
  for (std::size_t size : {std::size_t{60000}, std::size_t{16} << 20}) {
    testing::ServerOptions options;
    options.tls = false;
    auto seen = std::make_shared<std::atomic<int>>(0);
    options.closeAfterHead = [seen](const testing::RecordedRequest& r) {
      return r.connection == 1 && ++*seen == 2;
    };
    StorageServer server(options);
    std::string big(size, 'z');
    TextBody first("one"), second(big);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> reported;
    Progress progress = [&](std::uint64_t sent, std::uint64_t total) { reported.emplace_back(sent, total); };
    HttpClient client;
    server.queueAnswers({Answer{200, "application/json", "{}", {}}, Answer{200, "application/json", "{}", {}}});
    EXPECT_EQ(client.send(postTo(server.baseUrl() + "/one", first)).status, 200);
    reported.clear();
    try {
      EXPECT_EQ(client.send(postTo(server.baseUrl() + "/two", second), progress).status, 200) << size;
    } catch (const TransportError& e) {
      ADD_FAILURE() << size << ": " << e.what();
      continue;
    }

    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u) << size;
    EXPECT_FALSE(requests[1].complete) << size;
    EXPECT_EQ(requests[2].connection, 2) << size;
    EXPECT_TRUE(requests[2].complete) << size;
    EXPECT_TRUE(requests[2].body == big) << size;
    EXPECT_FALSE(reported.empty()) << size;
    for (const auto& [sent, total] : reported) {
      EXPECT_LE(sent, second.size()) << size;
      EXPECT_EQ(total, second.size()) << size;
    }
  }
}

TEST(HttpClient, AnswerBodiesAreBoundedToOneMebibyte) {
  StorageServer server = plainServer();
  struct Case {
    int status;
    std::size_t size;
    bool read;
  };
  for (const Case& c : std::vector<Case>{{200, 1 << 20, true}, {500, 1 << 20, true},
                                         {200, (1 << 20) + 1, false}, {500, (1 << 20) + 1, false},
                                         {400, 64 << 20, false}}) {
    server.queueAnswers({Answer{c.status, "text/plain", std::string(c.size, 'm'), {}}});
    TextBody body("x");
    HttpClient client;
    std::string url = server.baseUrl() + "/a";
    if (c.read) {
      HttpResponse response = client.send(postTo(url, body));
      EXPECT_EQ(response.status, c.status);
      EXPECT_EQ(response.body.size(), c.size);
    } else {
      EXPECT_EQ(transportFailure(client, postTo(url, body)), url + ": answer larger than 1 MiB")
          << c.status << " of " << c.size << " bytes";
    }
  }
}

TEST(HttpClient, AnswerHeadersAreBounded) {
  RawServer endless(RawReply{RawReply::Mode::EndlessHeaders, ""}, false);
  TextBody body("x");
  HttpClient client;
  std::string url = endless.baseUrl() + "/a";
  EXPECT_EQ(transportFailure(client, postTo(url, body)), url + ": answer header larger than 256 KiB");

  // Well within the bound, a long header block is fine.
  std::string fields;
  for (int i = 0; fields.size() < 200 * 1024; ++i) fields += "X-Filler-" + std::to_string(i) + ": " + std::string(100, 'a') + "\r\n";
  RawServer wordy(RawReply{RawReply::Mode::SendThenClose,
                           "HTTP/1.1 200 OK\r\n" + fields + "Content-Length: 2\r\nConnection: close\r\n\r\n{}"},
                  false);
  TextBody again("x");
  EXPECT_EQ(client.send(postTo(wordy.baseUrl() + "/a", again)).body, "{}");
}

// Whatever a callback throws reaches the caller; it never unwinds through libcurl.
TEST(HttpClient, ProgressFailureReachesTheCaller) {
  StorageServer server = plainServer();
  std::string big(4 << 20, 'p');
  TextBody body(big);
  HttpClient client;
  Progress failing = [](std::uint64_t sent, std::uint64_t) {
    if (sent > 0) throw std::runtime_error("the display went away");
  };
  try {
    client.send(postTo(server.baseUrl() + "/a", body), failing);
    ADD_FAILURE() << "the failure was lost";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "the display went away");
  }
  // The handle stays usable.
  server.queueAnswers({Answer{201, "application/json", "{}", {}}});
  TextBody small("s");
  EXPECT_EQ(client.send(postTo(server.baseUrl() + "/b", small)).status, 201);
}

// An answer that comes while the body is still going out can't have seen the file, whether the server
// then closes (libcurl stops sending) or keeps reading (libcurl sends the rest after the answer).
TEST(HttpClient, TwoHundredBeforeTheWholeBodyIsAFailure) {
  for (std::string connection : {"Connection: close\r\n", ""}) {
    SCOPED_TRACE(connection.empty() ? "kept open" : "closed");
    std::string early = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 17\r\n" +
                        connection + "\r\n{\"Key\":\"lomar/a\"}";
    RawServer server(RawReply{RawReply::Mode::SendBeforeBody, early}, false);
    TextBody body(std::string(64 << 20, 'e'));
    HttpClient client;
    std::string url = server.baseUrl() + "/a";
    std::string text = transportFailure(client, postTo(url, body));
    std::string prefix = url + ": the service answered before the whole file was sent (";
    ASSERT_EQ(text.rfind(prefix, 0), 0u) << text;
    std::istringstream rest(text.substr(prefix.size()));
    std::uint64_t sent = 0, total = 0;
    std::string of, bytes;
    rest >> sent >> of >> total >> bytes;
    EXPECT_EQ(of, "of");
    EXPECT_EQ(bytes, "bytes)");
    EXPECT_EQ(total, body.size());
    EXPECT_LT(sent, total);
  }
}

// The client's socket, seen from the kernel's table: its timer kind ("tr") and when it fires, in
// hundredths of a second. Found by the server's port as its remote end, in the established state.
struct SocketTimer {
  int kind = -1;
  long ticks = -1;
};

std::optional<SocketTimer> clientSocketTimer(uint16_t serverPort) {
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer;
    fields >> slot >> local >> remote >> state >> queues >> timer;
    if (state != "01" || remote.size() < 5) continue;
    if (std::stoul(remote.substr(remote.find(':') + 1), nullptr, 16) != serverPort) continue;
    SocketTimer found;
    found.kind = std::stoi(timer.substr(0, timer.find(':')), nullptr, 16);
    found.ticks = std::stol(timer.substr(timer.find(':') + 1), nullptr, 16);
    return found;
  }
  return std::nullopt;
}

// A peer that stops answering is found out by keepalive probes, starting after a minute of silence.
TEST(HttpClient, WaitingForAnAnswerKeepsTheConnectionProbed) {
  auto server = std::make_unique<RawServer>(RawReply{RawReply::Mode::HoldAnswer, ""}, false);
  uint16_t port = server->port();
  TextBody body("held");
  HttpRequest request = postTo(server->baseUrl() + "/a", body);
  HttpClient client;
  auto sending = std::async(std::launch::async, [&] { return client.send(request); });

  // Until the connection is up and idle: the timer shows only while nothing waits for an ACK.
  std::optional<SocketTimer> timer;
  for (int i = 0; i < 500; ++i) {
    timer = clientSocketTimer(port);
    if (timer && timer->kind == 2) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  server.reset();  // the held connection ends, and with it the request
  EXPECT_THROW(sending.get(), TransportError);

  ASSERT_TRUE(timer) << "no established connection to port " << port;
  EXPECT_EQ(timer->kind, 2) << "no keepalive timer";
  EXPECT_GT(timer->ticks, 50 * 100);
  EXPECT_LE(timer->ticks, 60 * 100);
}

}  // namespace
}  // namespace lomars
