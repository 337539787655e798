/*
 * Checks what kind of file was opened, and either returns it with its identity or closes it and
 * throws.
 */
#include "platform/regular_file.h"

#include <cerrno>
#include <cstring>

#include "errors.h"

namespace lomars::platform {

OpenedFile keepIfRegular(NativeFile file, const std::string& path) {
  FileIdentity identity;
  try {
    identity = identityOf(file, path);
  } catch (...) {
    // The error's text is already made, so closing can't change the reason reported.
    closeFile(file);
    throw;
  }
  if (!identity.regular) {
    closeFile(file);
    throw cannotRead(path, identity.directory ? std::strerror(EISDIR) : "not a regular file");
  }
  return OpenedFile{file, identity};
}

}  // namespace lomars::platform
