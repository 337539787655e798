#pragma once

#include <string>
#include <string_view>

#include "storage/names/resolved_name.h"

namespace lomars {

// The address of an object: storageUrl + "/object/" + bucket + "/" + the name's segments.
//
// Every byte that can't stand in a segment as itself is percent-encoded. That includes "?" and "#",
// which would otherwise cut the name short (a.png?v=1 and a.png?v=2 would land on one object), and
// "%", so that a name is never decoded into another name. The result is text; checkUrl says whether
// it is a valid URL.
std::string objectUrl(std::string_view storageUrl, std::string_view bucketId, const ResolvedName& name);

// `segment` with every byte outside RFC 3986's pchar set percent-encoded.
std::string encodePathSegment(std::string_view segment);

}  // namespace lomars
