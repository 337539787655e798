#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lomars {

// The name an object is stored under, made once from the path a user gave: its "." and ".." segments
// removed as RFC 3986 (5.2.4) removes them, below the bucket. The URL, the check that the file opened
// is the one named, and the messages all read this one value, so they can't disagree on the name.
class ResolvedName {
 public:
  // Throws PathError when ".." climbs out of the bucket: the request would address another bucket or
  // another route of the service.
  explicit ResolvedName(std::string_view path);

  // The path as given, for the lines that name it.
  const std::string& given() const { return given_; }
  // The segments that remain, in order; "a/b/.." ends with an empty one, as it names the folder "a/".
  const std::vector<std::string>& segments() const { return segments_; }
  // Whether one of the given path's segments was "..".
  bool hadParentSegment() const { return hadParentSegment_; }
  // The segments joined by "/": the name as a local path. "a/../b.png" is "b.png", "/a/../b" is "/b".
  std::string localPath() const;

 private:
  std::string given_;
  std::vector<std::string> segments_;
  bool hadParentSegment_ = false;
};

}  // namespace lomars
