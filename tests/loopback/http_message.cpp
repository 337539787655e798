/*
 * Reads requests from a connection and writes the answers to it. RequestReader keeps one buffer,
 * whose unread bytes lie between begin_ and end_; readHead() takes lines from it and lets
 * frameBody() set the body's length, which readBody() then counts down. A body has to be read to
 * its end before the next readHead(), or its remaining bytes would be parsed as a request line.
 * Answers are built as a single string, head first.
 */
#include "loopback/http_message.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>

#include "loopback/text.h"

namespace lomars::testing::loopback {
namespace {

// Covers the request line, the header lines and the blank line together, each with its CRLF.
constexpr std::size_t kHeadLimit = 64 * 1024;

bool isTokenChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

bool isToken(const std::string& text) { return !text.empty() && std::all_of(text.begin(), text.end(), isTokenChar); }


}  // namespace

const char* reasonPhrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";   // clients read the code, never the phrase
  }
}

std::optional<std::string> RequestHead::header(const std::string& name) const {
  for (const auto& h : headers)
    if (equalsIgnoringCase(h.name, name)) return h.value;
  return std::nullopt;
}

std::vector<std::string> RequestHead::headerValues(const std::string& name) const {
  std::vector<std::string> values;
  for (const auto& h : headers)
    if (equalsIgnoringCase(h.name, name)) values.push_back(h.value);
  return values;
}

// Makes room before reading: an empty buffer starts over at 0, and one filled to its end has its
// unread bytes moved to the front. A buffer full of unread bytes gives false, but readLine() gives
// up at its limit of 64 KiB or less, well before the 256 KiB are full.
bool RequestReader::fill() {
  if (begin_ == end_) {
    begin_ = end_ = 0;
  } else if (end_ == buffer_.size()) {
    if (begin_ == 0) return false;
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  long n = connection_.read(buffer_.data() + end_, buffer_.size() - end_);
  if (n <= 0) return false;
  end_ += static_cast<std::size_t>(n);
  return true;
}

std::optional<std::string> RequestReader::readLine(std::size_t limit) {
  for (;;) {
    // Worked out anew in each round, since fill() may have moved the unread bytes.
    const char* start = buffer_.data() + begin_;
    if (const void* newline = std::memchr(start, '\n', std::min(available(), limit))) {
      std::size_t length = static_cast<std::size_t>(static_cast<const char*>(newline) - start);
      // Takes the LF too. For "GET / HTTP/1.1" and its CRLF, length is 15, begin_ moves on by 16
      // and 14 characters are returned.
      begin_ += length + 1;
      if (length == 0 || start[length - 1] != '\r') return std::nullopt;   // a bare LF
      return std::string(start, length - 1);
    }
    if (available() >= limit || !fill()) return std::nullopt;
  }
}

RequestReader::HeadStatus RequestReader::readHead(RequestHead& head) {
  head = RequestHead{};
  // Only an end before the first byte is Closed; one in the middle of a head makes readLine() fail
  // and counts as Malformed.
  if (available() == 0 && !fill()) return HeadStatus::Closed;
  std::size_t left = kHeadLimit;
  auto line = readLine(left);
  if (!line) return HeadStatus::Malformed;
  // Cannot wrap: readLine() found the line and its CRLF within `left`.
  left -= line->size() + 2;
  std::size_t space1 = line->find(' ');
  std::size_t space2 = space1 == std::string::npos ? space1 : line->find(' ', space1 + 1);
  if (space2 == std::string::npos) return HeadStatus::Malformed;
  head.method = line->substr(0, space1);
  head.target = line->substr(space1 + 1, space2 - space1 - 1);
  head.version = line->substr(space2 + 1);
  // A third space in the line ends up in the version, so the comparison refuses it as well.
  if (!isToken(head.method) || head.target.empty() || head.version != "HTTP/1.1") {
    return HeadStatus::Malformed;
  }
  for (;;) {
    line = readLine(left);
    if (!line) return HeadStatus::Malformed;
    left -= std::min(left, line->size() + 2);
    if (line->empty()) break;
    std::size_t colon = line->find(':');
    // A space before the colon, or a folded line that starts with one, is no token and is refused.
    if (colon == std::string::npos || !isToken(line->substr(0, colon))) return HeadStatus::Malformed;
    head.headers.push_back(Header{line->substr(0, colon), trim(std::string_view(*line).substr(colon + 1))});
  }
  return frameBody(head) ? HeadStatus::Ok : HeadStatus::Malformed;
}

bool RequestReader::frameBody(const RequestHead& head) {
  if (head.header("Transfer-Encoding") || head.header("Expect")) return false;
  auto lengths = head.headerValues("Content-Length");
  declared_ = 0;
  // Repeated lengths are refused even when they agree.
  if (lengths.size() > 1) return false;
  if (lengths.size() == 1) {
    const std::string& value = lengths.front();
    auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), declared_);
    // from_chars takes no sign or blank for an unsigned number and reports overflow; the check of
    // `end` refuses a tail, as in "12abc".
    if (value.empty() || error != std::errc() || end != value.data() + value.size()) return false;
  }
  remaining_ = declared_;
  return true;
}

long RequestReader::readBody(char* buffer, std::size_t size) {
  if (remaining_ == 0 || size == 0) return 0;
  // Capped at what remains of this body, so bytes of a following request stay on the connection or
  // in the buffer.
  std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, size));
  std::size_t got = 0;
  if (available() > 0) {
    // May return less than asked for while more is to come, so callers loop until 0 or -1.
    got = std::min(wanted, available());
    std::memcpy(buffer, buffer_.data() + begin_, got);
    begin_ += got;
  } else {
    // Nothing buffered: read straight into the caller's block and save a copy.
    long n = connection_.read(buffer, wanted);
    if (n <= 0) return -1;
    got = static_cast<std::size_t>(n);
  }
  remaining_ -= got;
  return static_cast<long>(got);
}

// Content-Length is added here, so `headers` must not carry its own.
std::string responseHead(int status, const std::vector<Header>& headers, std::uint64_t length,
                         bool closeAfter) {
  std::string out = "HTTP/1.1 " + std::to_string(status) + " " + reasonPhrase(status) + "\r\n";
  for (const auto& h : headers) out += h.name + ": " + h.value + "\r\n";
  out += "Content-Length: " + std::to_string(length) + "\r\n";
  if (closeAfter) out += "Connection: close\r\n";
  return out + "\r\n";
}

bool writeResponse(Connection& connection, int status, const std::vector<Header>& headers,
                   const std::string& body, bool closeAfter) {
  return connection.writeAll(responseHead(status, headers, body.size(), closeAfter) + body);
}

}  // namespace lomars::testing::loopback
