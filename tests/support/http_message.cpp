#include "support/http_message.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>

namespace lomars::testing::loopback {
namespace {

constexpr std::size_t kHeadLimit = 64 * 1024;

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string trim(const std::string& text) {
  std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  std::size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// The comma-separated tokens of list-valued headers such as Connection.
bool listHasToken(const std::vector<std::string>& values, const std::string& token) {
  for (const auto& value : values) {
    std::size_t start = 0;
    while (start <= value.size()) {
      std::size_t comma = value.find(',', start);
      if (comma == std::string::npos) comma = value.size();
      if (equalsIgnoringCase(trim(value.substr(start, comma - start)), token)) return true;
      start = comma + 1;
    }
  }
  return false;
}

bool isTokenChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

}  // namespace

bool equalsIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return lower(x) == lower(y); });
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

bool RequestHead::keepAlive() const {
  auto connection = headerValues("Connection");
  if (version == "HTTP/1.0") return listHasToken(connection, "keep-alive");
  return !listHasToken(connection, "close");
}

bool RequestHead::expectsContinue() const {
  auto expect = header("Expect");
  return version != "HTTP/1.0" && expect && equalsIgnoringCase(*expect, "100-continue");
}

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
    const char* start = buffer_.data() + begin_;
    if (const void* newline = std::memchr(start, '\n', available())) {
      std::size_t length = static_cast<std::size_t>(static_cast<const char*>(newline) - start);
      std::string line(start, length);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      begin_ += length + 1;
      return line;
    }
    if (available() >= limit) {
      lineTooLong_ = true;
      return std::nullopt;
    }
    if (!fill()) return std::nullopt;
  }
}

RequestReader::HeadStatus RequestReader::readHead(RequestHead& head) {
  head = RequestHead{};
  lineTooLong_ = false;
  std::optional<std::string> line;
  // Empty lines before a request line are allowed (RFC 9112, section 2.2).
  do {
    if (available() == 0 && !fill()) return HeadStatus::Closed;
    line = readLine(kHeadLimit);
    if (!line) return lineTooLong_ ? HeadStatus::TooLarge : HeadStatus::Closed;
  } while (line->empty());

  std::size_t used = line->size();
  std::size_t space1 = line->find(' ');
  std::size_t space2 = space1 == std::string::npos ? space1 : line->find(' ', space1 + 1);
  if (space2 == std::string::npos || line->find(' ', space2 + 1) != std::string::npos) return HeadStatus::Malformed;
  head.method = line->substr(0, space1);
  head.target = line->substr(space1 + 1, space2 - space1 - 1);
  head.version = line->substr(space2 + 1);
  if (head.method.empty() || !std::all_of(head.method.begin(), head.method.end(), isTokenChar) ||
      head.target.empty() || (head.version != "HTTP/1.1" && head.version != "HTTP/1.0")) {
    return HeadStatus::Malformed;
  }

  for (;;) {
    line = readLine(kHeadLimit - std::min(used, kHeadLimit - 1));
    if (!line) return lineTooLong_ ? HeadStatus::TooLarge : HeadStatus::Closed;
    used += line->size() + 2;
    if (used > kHeadLimit) return HeadStatus::TooLarge;
    if (line->empty()) return HeadStatus::Ok;
    std::size_t colon = line->find(':');
    // A line folded onto the previous one (obsolete) or a name with odd characters is refused.
    if (colon == 0 || colon == std::string::npos ||
        !std::all_of(line->begin(), line->begin() + static_cast<long>(colon), isTokenChar)) {
      return HeadStatus::Malformed;
    }
    head.headers.push_back(Header{line->substr(0, colon), trim(line->substr(colon + 1))});
  }
}

bool RequestReader::startBody(const RequestHead& head) {
  chunked_ = false;
  lastChunkSeen_ = false;
  chunkNeedsCrlf_ = false;
  remaining_ = 0;
  auto codings = head.headerValues("Transfer-Encoding");
  if (!codings.empty()) {
    // Only plain chunked framing is understood; it overrides any Content-Length.
    if (codings.size() != 1 || !equalsIgnoringCase(trim(codings.front()), "chunked")) return false;
    chunked_ = true;
    return true;
  }
  auto lengths = head.headerValues("Content-Length");
  for (const auto& value : lengths) {
    std::uint64_t length = 0;
    auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), length);
    if (value.empty() || error != std::errc() || end != value.data() + value.size()) return false;
    if (&value != &lengths.front() && length != remaining_) return false;
    remaining_ = length;
  }
  return true;
}

bool RequestReader::nextChunk() {
  if (chunkNeedsCrlf_) {
    auto crlf = readLine(4);
    if (!crlf || !crlf->empty()) return false;
    chunkNeedsCrlf_ = false;
  }
  auto line = readLine(1024);
  if (!line) return false;
  std::string size = trim(line->substr(0, line->find(';')));
  auto [end, error] = std::from_chars(size.data(), size.data() + size.size(), remaining_, 16);
  if (size.empty() || error != std::errc() || end != size.data() + size.size()) return false;
  if (remaining_ > 0) return true;
  // The last chunk: skip the trailer fields up to the empty line.
  for (std::size_t used = 0;;) {
    auto trailer = readLine(kHeadLimit);
    if (!trailer) return false;
    used += trailer->size() + 2;
    if (used > kHeadLimit) return false;
    if (trailer->empty()) break;
  }
  lastChunkSeen_ = true;
  return true;
}

long RequestReader::readBody(char* buffer, std::size_t size) {
  if (size == 0) return 0;
  if (chunked_ && remaining_ == 0) {
    if (lastChunkSeen_) return 0;
    if (!nextChunk()) return -1;
    if (lastChunkSeen_) return 0;
  }
  if (remaining_ == 0) return 0;
  std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, size));
  std::size_t got = 0;
  if (available() > 0) {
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
  if (chunked_ && remaining_ == 0) chunkNeedsCrlf_ = true;
  return static_cast<long>(got);
}

bool RequestReader::skipBody() {
  std::vector<char> sink(64 * 1024);
  for (;;) {
    long n = readBody(sink.data(), sink.size());
    if (n == 0) return true;
    if (n < 0) return false;
  }
}

const char* reasonPhrase(int status) {
  switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 409: return "Conflict";
    case 413: return "Payload Too Large";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

bool writeResponse(Connection& connection, int status, const std::vector<Header>& headers,
                   const std::string& body, bool headRequest, bool closeAfter) {
  std::string out = "HTTP/1.1 " + std::to_string(status) + " " + reasonPhrase(status) + "\r\n";
  bool framed = false;
  bool hasConnection = false;
  for (const auto& h : headers) {
    out += h.name + ": " + h.value + "\r\n";
    framed = framed || equalsIgnoringCase(h.name, "Content-Length") || equalsIgnoringCase(h.name, "Transfer-Encoding");
    hasConnection = hasConnection || equalsIgnoringCase(h.name, "Connection");
  }
  if (!framed) out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  if (closeAfter && !hasConnection) out += "Connection: close\r\n";
  out += "\r\n";
  if (!headRequest) out += body;
  return connection.writeAll(out);
}

}  // namespace lomars::testing::loopback
