#pragma once

#include <exception>
#include <optional>
#include <string>

namespace lomars {

// The service refused a request (a status outside 200-299). The fields carry the service's own words;
// `error` is its short kind, such as "Duplicate", and may be missing.
struct StorageError : std::exception {
  std::string message;
  std::optional<std::string> error;
  std::string statusCode;

  StorageError(std::string message_, std::optional<std::string> error_, std::string statusCode_)
      : message(std::move(message_)), error(std::move(error_)), statusCode(std::move(statusCode_)) {}

  const char* what() const noexcept override { return message.c_str(); }
};

}  // namespace lomars
