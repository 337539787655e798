#pragma once

#include <string>
#include <string_view>

namespace lomars {

// The address of an object: storageUrl + "/object/" + bucket + "/" + path.
//
// The path is written as URL path segments: "." and ".." are resolved as RFC 3986 (5.2.4) resolves
// them, and every byte that can't stand in a segment as itself is percent-encoded. That includes "?"
// and "#", which would otherwise cut the name short (a.png?v=1 and a.png?v=2 would land on one
// object), and "%", so that a name is never decoded into another name.
//
// Throws PathError when ".." climbs out of the bucket: the request would address another bucket or
// another route of the service. The result is text; checkUrl says whether it is a valid URL.
std::string objectUrl(std::string_view storageUrl, std::string_view bucketId, std::string_view path);

// The path with its "." and ".." segments removed as objectUrl removes them, the rest joined by "/":
// the name the object is stored under, as a local path. "a/../b.png" is "b.png", "/a/../b" is "/b".
// Throws PathError as objectUrl does.
std::string resolvedPath(std::string_view path);

// Whether one of the path's segments is "..".
bool hasParentSegment(std::string_view path);

// `segment` with every byte outside RFC 3986's pchar set percent-encoded.
std::string encodePathSegment(std::string_view segment);

}  // namespace lomars
