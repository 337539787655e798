/*
 * mkdtemp chooses and creates the directory in one step, and the path it yields is what every
 * later write and the final removal start from.
 */
#include "loopback/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace lomars::testing {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "lomars-test-XXXXXX").string();
  // mkdtemp replaces the six X in place, so the pattern must be a writable string.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload reports a failed removal without throwing out of the destructor.
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::write(const std::string& name, const std::string& bytes) const {
  std::filesystem::path full = std::filesystem::path(path_) / name;
  std::filesystem::create_directories(full.parent_path());
  std::ofstream out(full, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + full.string());
  return full.string();
}

}  // namespace lomars::testing
