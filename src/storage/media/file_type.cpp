#include "storage/media/file_type.h"

#include "storage/media/extension_table.h"
#include "text/ascii.h"

namespace lomars {

namespace {

constexpr std::string_view kFallbackType = "application/octet-stream";

}  // namespace

std::string extensionKey(std::string_view path) {
  // The path is not split into directories first, so a dot in a directory name counts too:
  // assets.v2/README has the key v2/readme.
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || dot + 1 == path.size()) return std::string(path);
  return toLowerAscii(path.substr(dot + 1));
}

MediaDescriptor typeForPath(std::string_view path) {
  return parseMediaDescriptor(lookupExtension(extensionKey(path)).value_or(kFallbackType));
}

}  // namespace lomars
