/*
 * Splits a path at the platform's separators in one pass, with the segment list as a stack: a
 * plain segment is pushed, ".." pops one and "." is dropped.
 */
#include "storage/names/resolved_name.h"

#include "errors.h"
#include "platform/object_name_separators.h"

namespace lomars {

ResolvedName::ResolvedName(std::string_view path) : given_(path) {
  std::size_t start = 0;
  while (true) {
    std::size_t slash = start;
    while (slash < path.size() && !platform::separatesNameSegments(path[slash])) ++slash;
    bool last = slash == path.size();
    std::string_view segment = path.substr(start, last ? path.npos : slash - start);
    if (segment == "..") {
      hadParentSegment_ = true;
      // A leading slash pushes an empty segment that ".." can pop, so "/../b" becomes "b" while
      // "../b" throws.
      if (segments_.empty())
        throw PathError("Refusing " + given_ + ": its \"..\" segments climb out of the bucket");
      segments_.pop_back();
      if (last) segments_.emplace_back();  // "a/b/.." names the folder "a/"
    } else if (segment == ".") {
      if (last) segments_.emplace_back();
    } else {
      segments_.emplace_back(segment);
    }
    if (last) return;
    start = slash + 1;
  }
}

std::string ResolvedName::localPath() const {
  std::string joined;
  for (std::size_t i = 0; i < segments_.size(); ++i) {
    // Tests the index, not whether joined is empty: segments "" and "b" must give "/b".
    if (i > 0) joined += '/';
    joined += segments_[i];
  }
  return joined;
}

}  // namespace lomars
