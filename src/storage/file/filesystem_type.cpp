/*
 * Narrows the type to 32 bits before searching, so -1 matches 0xFFFFFFFF; an empty list matches
 * nothing.
 */
#include "storage/file/filesystem_type.h"

#include <algorithm>

namespace lomars {

bool isFilesystemAmong(long filesystemType, std::span<const std::uint32_t> types) {
  return std::find(types.begin(), types.end(), static_cast<std::uint32_t>(filesystemType)) != types.end();
}

}  // namespace lomars
