#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lomars::testing {

// What a RawServer does with each connection: faults that a well-behaved HTTP server never makes.
struct RawReply {
  enum class Mode {
    SendThenClose,    // read the request head and its body, send `bytes`, close
    SendBeforeBody,   // read only the request head, send `bytes` at once, then read and drop the
                      // body until the client stops, then close
    CloseAfterHead,   // read the request head, close without answering
    CloseMidBody,     // read the head and about half the body, close
    HoldAnswer,       // read the request head and its body, then send nothing until the server stops
    EndlessHeaders,   // answer "HTTP/1.1 200 OK\r\n" then header lines until the client goes away
                      // (or about 1 GiB); give it small bodies, as the body is not read meanwhile
  };
  Mode mode = Mode::SendThenClose;
  std::string bytes;  // the whole answer as sent: status line, headers, body
};

// A loopback server, https with a certificate made at start or plain http, that treats every
// connection alike by `reply`. A request it can't read (see RequestReader) ends the connection.
class RawServer {
 public:
  explicit RawServer(RawReply reply, bool tls = true,
                     std::vector<std::string> hosts = {"127.0.0.1", "localhost"});
  ~RawServer();
  RawServer(const RawServer&) = delete;
  RawServer& operator=(const RawServer&) = delete;

  std::string baseUrl() const;  // http or https, by 127.0.0.1
  std::string caFile() const;   // empty when !tls
  uint16_t port() const;
  int connections() const;      // TCP connections accepted so far

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace lomars::testing
