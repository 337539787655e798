#pragma once

#include <cstdint>
#include <string>

namespace lomars {

// Where a run tells how its requests go, chosen once for the run: the progress line, the watch for a
// request to stop (which passes every report on to the line), or nothing.
class ProgressSink {
 public:
  virtual ~ProgressSink() = default;

  // A request for `path` starts; what was shown of the last one is gone first. Its body counts as
  // not yet sent, as for the update after a refused upload, which sends it again.
  virtual void begin(const std::string& path) = 0;
  // How far the body has gone out (bytes written to the connection), of `total`.
  virtual void progress(std::uint64_t sent, std::uint64_t total) = 0;
  // The request is over, whatever its end: nothing of it stays shown.
  virtual void end() = 0;
};

// A run that shows nothing of its requests: standard error is no terminal, and nothing watches.
class NoProgress : public ProgressSink {
 public:
  void begin(const std::string&) override {}
  void progress(std::uint64_t, std::uint64_t) override {}
  void end() override {}
};

}  // namespace lomars
