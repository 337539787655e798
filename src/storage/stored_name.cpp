#include "storage/stored_name.h"

#include <sys/stat.h>

#include <string>

#include "errors.h"

namespace lomars {

void checkStoredName(const ResolvedName& name, const OpenFile& file) {
  if (!name.hadParentSegment()) return;
  std::string local = name.localPath();
  // Nothing at that name is as different as another file there.
  struct stat info {};
  if (::stat(local.c_str(), &info) == 0 && FileIdentity::of(info).sameFile(file.opened())) return;
  throw PathError("Refusing " + name.given() + ": its \"..\" segments lead to another file than " + local);
}

}  // namespace lomars
