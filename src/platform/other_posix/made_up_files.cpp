#include "platform/made_up_files.h"

namespace lomars::platform {

// Filesystem types have no portable numbers, and macOS and the BSDs keep no files made up as they
// are read where a user would upload from (their procfs, where mounted, reports sizes of 0, which
// has the file read whole all the same).
bool madeUpAsRead(NativeFile) { return false; }

}  // namespace lomars::platform
