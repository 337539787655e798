/*
 * Reads a file block by block into memory under a size limit. readToEnd only stops soon after
 * passing the limit; readWholeFile turns the excess into an error.
 */
#include "platform/file_reading.h"

namespace lomars::platform {

FileError cannotRead(const std::string& path, const std::string& reason) {
  return FileError("cannot read " + path + ": " + reason);
}

std::string readToEnd(NativeFile file, const std::string& path, std::size_t limit) {
  std::string content;
  constexpr std::size_t block = 64 << 10;
  // With a limit of 1048576, a file of just that size gets one more read, which returns 0; one
  // byte more ends the loop with content over the limit.
  while (content.size() <= limit) {
    std::size_t had = content.size();
    content.resize(had + block);
    std::size_t got = 0;
    try {
      got = readSome(file, path, content.data() + had, block);
    } catch (...) {
      content.resize(had);
      throw;
    }
    content.resize(had + got);
    if (got == 0) break;
  }
  return content;
}

std::string readWholeFile(const std::string& path, std::size_t limit) {
  NativeFile file = openRegularFile(path).file;
  std::string content;
  try {
    content = readToEnd(file, path, limit);
  } catch (...) {
    closeFile(file);
    throw;
  }
  // Closed before the size check, so that its throw leaks no descriptor.
  closeFile(file);
  if (content.size() > limit) throw cannotRead(path, "larger than " + std::to_string(limit) + " bytes");
  return content;
}

}  // namespace lomars::platform
