#pragma once

#include <stdexcept>
#include <string>

namespace lomars {

// The failures that stop a run. Each carries one complete line of text that names what failed
// (a setting, a path or a URL) and why; none ever carries the API key.

// A setting is missing or unusable.
struct SettingError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A local file can't be opened or read, or changed while it was being sent.
struct FileError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The exchange with the service failed: connecting, TLS, a broken connection, bad HTTP.
struct TransportError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The service answered with something that isn't the shape it promises.
struct AnswerError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A path that can't be stored as asked, found before anything is sent. Unlike the errors above it
// doesn't stop the run: the path is refused and the next one goes ahead.
struct PathError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace lomars
