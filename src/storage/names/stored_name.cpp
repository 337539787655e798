#include "storage/names/stored_name.h"

#include <sys/stat.h>

#include "errors.h"
#include "storage/names/object_url.h"

namespace lomars {

void checkStoredName(const std::string& path, const OpenFile& file) {
  if (!hasParentSegment(path)) return;
  std::string name = resolvedPath(path);
  // Nothing at that name is as different as another file there.
  struct stat info {};
  if (::stat(name.c_str(), &info) == 0 && FileIdentity::of(info).sameFile(file.opened())) return;
  throw PathError("Refusing " + path + ": its \"..\" segments lead to another file than " + name);
}

}  // namespace lomars
