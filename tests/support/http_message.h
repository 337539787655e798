#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/loopback_listener.h"

namespace lomars::testing {

struct Header {
  std::string name;
  std::string value;
};

// The servers' own HTTP plumbing, kept apart from the names that tests use.
namespace loopback {

// The request line and header fields of one HTTP/1.x request, as the client sent them.
struct RequestHead {
  std::string method;
  std::string target;
  std::string version;           // "HTTP/1.1"
  std::vector<Header> headers;   // in arrival order, names in the client's letter case

  // The first value of a header, the name compared without regard to ASCII case.
  std::optional<std::string> header(const std::string& name) const;
  // Every value of a header, in arrival order.
  std::vector<std::string> headerValues(const std::string& name) const;
  // Whether the connection may serve another request after this one.
  bool keepAlive() const;
  bool expectsContinue() const;
};

bool equalsIgnoringCase(const std::string& a, const std::string& b);

// Reads HTTP/1.x requests from a connection: the head, then the body as Content-Length or chunked
// transfer coding frame it. Bytes read beyond one request stay buffered for the next.
class RequestReader {
 public:
  enum class HeadStatus { Ok, Closed, Malformed, TooLarge };

  explicit RequestReader(Connection& connection) : connection_(connection) {}

  // Reads the next request head. Closed: the connection ended (or broke) before a request began.
  HeadStatus readHead(RequestHead& head);
  // Sets up reading the body of `head`; false when its framing headers are invalid.
  bool startBody(const RequestHead& head);
  // The declared body length, when Content-Length frames the body.
  std::optional<std::uint64_t> declaredLength() const { return chunked_ ? std::nullopt : std::optional(remaining_); }
  // Reads body bytes: returns the count (at most `size`), 0 at the body's end, -1 if the connection
  // ended or broke before it or the chunk framing is malformed.
  long readBody(char* buffer, std::size_t size);
  // Reads and drops the rest of the body; false if it did not arrive whole.
  bool skipBody();

 private:
  bool fill();                       // reads more bytes into the buffer; false at end or error
  std::size_t available() const { return end_ - begin_; }
  // One CRLF- or LF-ended line of at most `limit` bytes; none at the end of input or if longer.
  std::optional<std::string> readLine(std::size_t limit);
  bool nextChunk();                  // reads a chunk-size line (and the trailer after the last)

  Connection& connection_;
  std::vector<char> buffer_ = std::vector<char>(256 * 1024);
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool chunked_ = false;
  bool lastChunkSeen_ = false;
  std::uint64_t remaining_ = 0;      // of the body (Content-Length) or of the current chunk
  bool chunkNeedsCrlf_ = false;      // a chunk's data has been read; its CRLF has not
  bool lineTooLong_ = false;         // why the last readLine gave nothing
};

// Writes a complete answer with Content-Length (unless `headers` already frame it).
// A HEAD request gets the head only.
bool writeResponse(Connection& connection, int status, const std::vector<Header>& headers,
                   const std::string& body, bool headRequest, bool closeAfter);

const char* reasonPhrase(int status);

}  // namespace loopback
}  // namespace lomars::testing
