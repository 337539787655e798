/*
 * Splits a multipart/form-data body into parts as blocks arrive and reports them through
 * callbacks. feed() appends a block to buffer_, and process() moves pos_ through a state machine:
 * preamble, rest of a boundary line, part headers, part data, epilogue. A state that needs more
 * bytes returns true and leaves them for the next block; feed() then drops everything before pos_.
 * Failure is final, and finish() must follow the last block to tell a complete body from one cut
 * short.
 */
#include "loopback/multipart_stream.h"

#include <cstring>

#include "loopback/text.h"

namespace lomars::testing::loopback {
namespace {

constexpr std::size_t kPartHeadLimit = 16 * 1024;
constexpr std::size_t kPaddingLimit = 1024;

struct Parameter {
  std::string name;   // lower case
  std::string value;  // unquoted
};

// Splits "form-data; name=\"a;b\"; filename=x" into the leading value and its parameters,
// honouring quoted strings with backslash escapes.
std::vector<Parameter> parseParameters(const std::string& value, std::string& leading) {
  std::vector<Parameter> parameters;
  std::size_t i = value.find(';');
  leading = trim(value.substr(0, i));
  while (i != std::string::npos && i < value.size()) {
    ++i;  // past ';'
    while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
    std::size_t equals = value.find_first_of("=;", i);
    // Text with no '=' before the next ';' isn't a parameter and is skipped; i lands on that ';'
    // or on npos, which ends the loop.
    if (equals == std::string::npos || value[equals] == ';') {
      i = equals;
      continue;
    }
    Parameter parameter{lowered(trim(value.substr(i, equals - i))), {}};
    i = equals + 1;
    while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
    if (i < value.size() && value[i] == '"') {
      // A ';' inside the quotes belongs to the value, and a backslash makes the next character
      // literal, so "a\"b;c" gives a"b;c.
      for (++i; i < value.size() && value[i] != '"'; ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) ++i;
        parameter.value += value[i];
      }
      i = value.find(';', i);
    } else {
      std::size_t end = value.find(';', i);
      parameter.value = trim(value.substr(i, end == std::string::npos ? std::string::npos : end - i));
      i = end;
    }
    parameters.push_back(std::move(parameter));
  }
  return parameters;
}

}  // namespace

std::optional<std::string> multipartBoundary(const std::string& contentType) {
  std::string type;
  auto parameters = parseParameters(contentType, type);
  if (lowered(type) != "multipart/form-data") return std::nullopt;
  for (const auto& parameter : parameters) {
    // RFC 2046 allows 1 to 70 characters; nothing is gained by refusing a few more.
    if (parameter.name == "boundary" && !parameter.value.empty() && parameter.value.size() <= 200)
      return parameter.value;
  }
  return std::nullopt;
}

MultipartStream::MultipartStream(const std::string& boundary, Events events)
    : delimiter_("\r\n--" + boundary), events_(std::move(events)) {
  // The first delimiter may open the body without a line break before it; a virtual CR LF in
  // front lets one search find every delimiter alike.
  buffer_ = "\r\n";
}

bool MultipartStream::feed(const char* data, std::size_t size) {
  if (state_ == State::Failed) return false;
  if (state_ == State::Epilogue) return true;
  buffer_.append(data, size);
  bool ok = process();
  buffer_.erase(0, pos_);
  pos_ = 0;
  return ok;
}

bool MultipartStream::finish() {
  if (state_ == State::Failed) return false;
  if (state_ != State::Epilogue) return fail("the body ends before the closing delimiter");
  return true;
}

bool MultipartStream::fail(std::string why) {
  state_ = State::Failed;
  error_ = std::move(why);
  return false;
}

bool MultipartStream::emit(std::size_t from, std::size_t to) {
  // An empty range never reaches the handler, so a part without content yields partBegin and
  // partEnd only.
  if (from == to || !events_.partData) return true;
  if (!events_.partData(buffer_.data() + from, to - from)) {
    state_ = State::Failed;
    if (error_.empty()) error_ = "aborted";
    return false;
  }
  return true;
}

bool MultipartStream::process() {
  for (;;) {
    const std::size_t size = buffer_.size();
    const std::size_t left = size - pos_;
    switch (state_) {
      case State::Preamble:
      case State::PartData: {
        const void* found = memmem(buffer_.data() + pos_, left, delimiter_.data(), delimiter_.size());
        if (found == nullptr) {
          // Hold back only what could be the start of a delimiter split across blocks.
          std::size_t keep = std::min(left, delimiter_.size() - 1);
          if (state_ == State::PartData && !emit(pos_, size - keep)) return false;
          // With the boundary XY the delimiter has 6 bytes, so of 100 unmatched bytes 95 are
          // consumed and 5 stay. In the preamble the consumed bytes are dropped unreported.
          pos_ = size - keep;
          return true;
        }
        // The delimiter includes the CR LF before the dashes, so that line break isn't passed on
        // as part data.
        std::size_t at = static_cast<std::size_t>(static_cast<const char*>(found) - buffer_.data());
        if (state_ == State::PartData) {
          if (!emit(pos_, at)) return false;
          if (events_.partEnd) events_.partEnd();
        }
        pos_ = at + delimiter_.size();
        state_ = State::AfterDelimiter;
        break;
      }
      case State::AfterDelimiter: {
        // Two bytes decide between the closing "--" and another part, so a lone byte waits for the
        // next block.
        if (left < 2) return true;
        if (buffer_.compare(pos_, 2, "--") == 0) {
          pos_ += 2;
          state_ = State::Epilogue;
          break;
        }
        std::size_t crlf = buffer_.find("\r\n", pos_);
        if (crlf == std::string::npos) {
          if (left > kPaddingLimit) return fail("no line break after a boundary");
          return true;
        }
        // Only transport padding (spaces and tabs) may follow a boundary on its line.
        if (buffer_.find_first_not_of(" \t", pos_) < crlf) return fail("unexpected text after a boundary");
        pos_ = crlf + 2;
        state_ = State::PartHeaders;
        break;
      }
      case State::PartHeaders: {
        if (left < 2) return true;
        // A part without headers starts directly with its blank line, so end equals pos_;
        // otherwise end is where the CR LF CR LF after the last header begins.
        std::size_t end = buffer_.compare(pos_, 2, "\r\n") == 0 ? pos_ : buffer_.find("\r\n\r\n", pos_);
        if (end == std::string::npos) {
          // These bytes stay in buffer_ until the blank line arrives, so the limit keeps an
          // endless header block from growing it.
          if (left > kPartHeadLimit) return fail("a part's header block is too large");
          return true;
        }
        if (!parsePartHeaders(end)) return false;
        // Skips 2 bytes for a lone blank line, or 4 for the last header's line break plus the
        // blank line.
        pos_ = end + (end == pos_ ? 2 : 4);
        state_ = State::PartData;
        break;
      }
      case State::Epilogue:
        pos_ = size;
        return true;
      case State::Failed:
        return false;
    }
  }
}

bool MultipartStream::parsePartHeaders(std::size_t end) {
  PartInfo info;
  std::size_t line = pos_;
  while (line < end) {
    std::size_t lineEnd = buffer_.find("\r\n", line);
    // The last header's CR LF begins at end itself, so line then becomes end + 2 and the loop
    // stops.
    if (lineEnd == std::string::npos || lineEnd > end) lineEnd = end;
    std::string text = buffer_.substr(line, lineEnd - line);
    std::size_t colon = text.find(':');
    if (colon == 0 || colon == std::string::npos) return fail("a malformed part header line");
    info.headers.push_back(Header{text.substr(0, colon), trim(text.substr(colon + 1))});
    line = lineEnd + 2;
  }
  for (const auto& header : info.headers) {
    std::string name = lowered(header.name);
    if (name == "content-type") {
      info.contentType = header.value;
    } else if (name == "content-disposition") {
      std::string disposition;
      // A repeated parameter or header overwrites the earlier one; the leading value, such as
      // form-data, isn't checked.
      for (auto& parameter : parseParameters(header.value, disposition)) {
        if (parameter.name == "name") info.name = std::move(parameter.value);
        else if (parameter.name == "filename") info.filename = std::move(parameter.value);
      }
    }
  }
  if (events_.partBegin) events_.partBegin(info);
  return true;
}

}  // namespace lomars::testing::loopback
