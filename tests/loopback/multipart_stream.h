#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "loopback/http_message.h"

namespace lomars::testing::loopback {

// What a part's header block says about it.
struct PartInfo {
  std::vector<Header> headers;
  std::optional<std::string> name;          // Content-Disposition name=
  std::optional<std::string> filename;      // Content-Disposition filename=, present even if empty
  std::optional<std::string> contentType;
};

// The boundary of a multipart/form-data Content-Type value, if it is one.
std::optional<std::string> multipartBoundary(const std::string& contentType);

// Parses a multipart/form-data body (RFC 7578 with RFC 2046 framing) as it streams in, in blocks
// of any size, so that a body of gigabytes never has to be held in memory. Only a delimiter's
// length of bytes is kept back between blocks.
class MultipartStream {
 public:
  struct Events {
    std::function<void(const PartInfo&)> partBegin;
    std::function<bool(const char*, std::size_t)> partData;   // false aborts the parse
    std::function<void()> partEnd;
  };

  MultipartStream(const std::string& boundary, Events events);

  // False once the body is found malformed (see error()) or an event handler aborted.
  bool feed(const char* data, std::size_t size);
  // At the body's end: true if the closing delimiter has been seen.
  bool finish();
  const std::string& error() const { return error_; }

 private:
  enum class State { Preamble, AfterDelimiter, PartHeaders, PartData, Epilogue, Failed };

  bool process();
  bool fail(std::string why);
  bool emit(std::size_t from, std::size_t to);
  bool parsePartHeaders(std::size_t end);

  std::string delimiter_;     // CR LF "--" boundary
  Events events_;
  State state_ = State::Preamble;
  std::string buffer_;
  std::size_t pos_ = 0;       // first unprocessed byte of buffer_
  std::string error_;
};

}  // namespace lomars::testing::loopback
