#pragma once

#include <string>

namespace lomars::testing {

// A fresh directory under the system's temporary directory, removed with everything in it when the
// value goes away.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }

  // Writes `bytes` to `name` (relative to the directory; parent folders are made) and returns the
  // full path.
  std::string write(const std::string& name, const std::string& bytes) const;

 private:
  std::string path_;
};

}  // namespace lomars::testing
