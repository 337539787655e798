#include "platform/made_up_files.h"

namespace lomars::platform {

// Windows keeps no files that are made up as they are read where a user would upload from; a size
// of 0 still has a file read whole.
bool madeUpAsRead(NativeFile) { return false; }

}  // namespace lomars::platform
