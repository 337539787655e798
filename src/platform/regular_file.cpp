#include "platform/regular_file.h"

#include <cerrno>
#include <cstring>

#include "errors.h"

namespace lomars::platform {

FileError cannotRead(const std::string& path, const std::string& reason) {
  return FileError("cannot read " + path + ": " + reason);
}

OpenedFile keepIfRegular(NativeFile file, const std::string& path) {
  FileIdentity identity;
  try {
    identity = identityOf(file, path);
  } catch (...) {
    closeFile(file);
    throw;
  }
  if (!identity.regular) {
    closeFile(file);
    throw cannotRead(path, identity.directory ? std::strerror(EISDIR) : "not a regular file");
  }
  return OpenedFile{file, identity};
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
  closeFile(file);
  if (content.size() > limit) throw cannotRead(path, "larger than " + std::to_string(limit) + " bytes");
  return content;
}

}  // namespace lomars::platform
