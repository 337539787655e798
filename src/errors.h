#pragma once

#include <cstddef>
#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

namespace lomars {

// The typed failures of the tool, in one place that both the command line and the storage access use,
// so that neither depends on the other for them. Each kind is caught, if at all, at one place: a
// FormatError by the run's outer handler, a PathError by the upload run, the rest by `main`.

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

// Standard output can't be written (a full disk, a closed pipe). Whoever reads the output would miss
// what happens next, so the run stops at once rather than going on unseen.
struct OutputError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A path that can't be stored as asked, found before anything is sent. Unlike the errors above it
// doesn't stop the run: the path is refused and the next one goes ahead.
struct PathError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace lomars
