#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "loopback/loopback_listener.h"

namespace lomars::testing {

struct Header {
  std::string name;
  std::string value;
};

// The servers' own HTTP plumbing, kept apart from the names that tests use.
namespace loopback {

// The request line and header fields of one HTTP/1.1 request, as the client sent them.
struct RequestHead {
  std::string method;
  std::string target;
  std::string version;           // "HTTP/1.1"
  std::vector<Header> headers;   // in arrival order, names in the client's letter case

  // The first value of a header, the name compared without regard to ASCII case.
  std::optional<std::string> header(const std::string& name) const;
  // Every value of a header, in arrival order.
  std::vector<std::string> headerValues(const std::string& name) const;
};

// Reads HTTP/1.1 requests from a connection: the head, then the body that Content-Length frames.
// Bytes read beyond one request stay buffered for the next. It understands only what the tool sends;
// a request it doesn't (another version, chunked framing, "Expect") counts as malformed, so that a
// client sending one is told so rather than served by code that no test runs.
class RequestReader {
 public:
  enum class HeadStatus { Ok, Closed, Malformed };

  explicit RequestReader(Connection& connection) : connection_(connection) {}

  // Reads the next request head. Closed: the connection ended (or broke) before a request began.
  // Malformed also covers a head over 64 KiB.
  HeadStatus readHead(RequestHead& head);
  // The body's length as declared; 0 without Content-Length.
  std::uint64_t declaredLength() const { return declared_; }
  // Reads body bytes: returns the count (at most `size`), 0 at the body's end, -1 if the connection
  // ended or broke before it.
  long readBody(char* buffer, std::size_t size);

 private:
  bool fill();                       // reads more bytes into the buffer; false at end or error
  std::size_t available() const { return end_ - begin_; }
  // One CRLF-ended line of at most `limit` bytes; none at the end of input, if longer, or if it
  // ends in a bare LF.
  std::optional<std::string> readLine(std::size_t limit);
  bool frameBody(const RequestHead& head);

  Connection& connection_;
  std::vector<char> buffer_ = std::vector<char>(256 * 1024);
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  std::uint64_t declared_ = 0;
  std::uint64_t remaining_ = 0;      // of the current body
};

// An answer's head, blank line included, for a body of `length` bytes: the status line, `headers`,
// Content-Length and, with `closeAfter`, "Connection: close".
std::string responseHead(int status, const std::vector<Header>& headers, std::uint64_t length,
                         bool closeAfter = false);

// Writes a complete answer with Content-Length; `closeAfter` adds "Connection: close".
bool writeResponse(Connection& connection, int status, const std::vector<Header>& headers,
                   const std::string& body, bool closeAfter = false);

// The reason phrase of a status code; clients read the code, never the phrase.
const char* reasonPhrase(int status);

}  // namespace loopback
}  // namespace lomars::testing
