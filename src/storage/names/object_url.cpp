#include "storage/names/object_url.h"

#include <algorithm>
#include <vector>

#include "errors.h"

namespace lomars {

namespace {

bool isPathChar(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '-': case '.': case '_': case '~':                      // unreserved
    case '!': case '$': case '&': case '\'': case '(': case ')':
    case '*': case '+': case ',': case ';': case '=':            // sub-delims
    case ':': case '@':
      return true;
    default:
      return false;
  }
}

// RFC 3986's remove_dot_segments, applied below the bucket: the list of segments that remain, or
// false when a ".." would step above the bucket itself.
bool resolveDotSegments(std::string_view path, std::vector<std::string_view>& out) {
  std::size_t start = 0;
  while (true) {
    std::size_t slash = path.find('/', start);
    std::string_view segment = path.substr(start, slash == std::string_view::npos ? path.npos : slash - start);
    bool last = slash == std::string_view::npos;
    if (segment == "..") {
      if (out.empty()) return false;
      out.pop_back();
      if (last) out.push_back({});  // "a/b/.." names the folder "a/"
    } else if (segment == ".") {
      if (last) out.push_back({});
    } else {
      out.push_back(segment);
    }
    if (last) return true;
    start = slash + 1;
  }
}

// The segments the object's name is made of.
std::vector<std::string_view> resolvedSegments(std::string_view path) {
  std::vector<std::string_view> segments;
  if (!resolveDotSegments(path, segments))
    throw PathError("Refusing " + std::string(path) + ": its \"..\" segments climb out of the bucket");
  return segments;
}

}  // namespace

std::string resolvedPath(std::string_view path) {
  std::vector<std::string_view> segments = resolvedSegments(path);
  std::string resolved;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (i > 0) resolved += '/';
    resolved += segments[i];
  }
  return resolved;
}

bool hasParentSegment(std::string_view path) {
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t slash = std::min(path.find('/', start), path.size());
    if (path.substr(start, slash - start) == "..") return true;
    start = slash + 1;
  }
  return false;
}

std::string encodePathSegment(std::string_view segment) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(segment.size());
  for (char ch : segment) {
    auto c = static_cast<unsigned char>(ch);
    if (isPathChar(c)) {
      out += ch;
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string objectUrl(std::string_view storageUrl, std::string_view bucketId, std::string_view path) {
  std::vector<std::string_view> segments = resolvedSegments(path);
  std::string url = std::string(storageUrl) + "/object/" + encodePathSegment(bucketId);
  for (std::string_view segment : segments) {
    url += '/';
    url += encodePathSegment(segment);
  }
  return url;
}

}  // namespace lomars
