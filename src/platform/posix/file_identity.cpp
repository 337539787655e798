/*
 * Asks the system for a file's identity, either through an open descriptor, where failure throws,
 * or by path, where failure only gives nullopt.
 */
#include "platform/file_identity.h"
#include "platform/file_reading.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "errors.h"
#include "platform/posix/stat_fields.h"

namespace lomars::platform {

FileIdentity identityOf(NativeFile file, const std::string& path) {
  struct stat info {};
  if (::fstat(file, &info) != 0) throw cannotRead(path, std::strerror(errno));
  return identityFrom(info);
}

std::optional<FileIdentity> identityAt(const std::string& path) {
  struct stat info {};
  // stat follows symbolic links, so the identity is the target's.
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return identityFrom(info);
}

}  // namespace lomars::platform
