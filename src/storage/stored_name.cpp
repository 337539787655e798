#include "storage/stored_name.h"

#include <string>

#include "errors.h"
#include "platform/file_identity.h"

namespace lomars {

void checkStoredName(const ResolvedName& name, const OpenFile& file) {
  if (!name.hadParentSegment()) return;
  std::string local = name.localPath();
  // Nothing at that name is as different as another file there.
  std::optional<platform::FileIdentity> there = platform::identityAt(local);
  if (there && there->sameFile(file.opened())) return;
  throw PathError("Refusing " + name.given() + ": its \"..\" segments lead to another file than " + local);
}

}  // namespace lomars
