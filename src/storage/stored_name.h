#pragma once

#include "storage/file/local_file.h"
#include "storage/names/resolved_name.h"

namespace lomars {

// Throws PathError when the path `name` was made from had ".." segments and `file`, opened from that
// path, is not the file at the name it would be stored under (name.localPath()). The kernel takes
// ".." after following a symbolic link, so "link/../b.png" opens the b.png beside the link's target,
// while the name drops "link/.." as text and says the b.png here: storing one under the other's name
// would be a silent swap. A path without ".." costs nothing.
void checkStoredName(const ResolvedName& name, const OpenFile& file);

}  // namespace lomars
