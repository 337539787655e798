#pragma once

#include <string>

#include "storage/file/local_file.h"

namespace lomars {

// Throws PathError when `path` has ".." segments and `file`, opened from `path`, is not the file at
// the name it would be stored under (resolvedPath). The kernel takes ".." after following a symbolic
// link, so "link/../b.png" opens the b.png beside the link's target, while the name drops "link/.."
// as text and says the b.png here: storing one under the other's name would be a silent swap. A
// path without ".." costs nothing.
void checkStoredName(const std::string& path, const OpenFile& file);

}  // namespace lomars
