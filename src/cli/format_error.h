#pragma once

#include <cstddef>
#include <exception>
#include <string>

namespace lomars {

// Raised for malformed text: a command line, a media type, an answer from the service that can't be
// decoded, a URL. `main` answers it with the message followed by the usage, so the message must make
// sense on its own. `source` and `offset` say where a parser stopped, when one did.
struct FormatError : std::exception {
  std::string message;
  std::string source;
  std::size_t offset = 0;

  explicit FormatError(std::string message_, std::string source_ = {}, std::size_t offset_ = 0)
      : message(std::move(message_)), source(std::move(source_)), offset(offset_) {}

  const char* what() const noexcept override { return message.c_str(); }
};

}  // namespace lomars
