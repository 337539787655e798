#pragma once

#include <optional>
#include <string>

namespace lomars::testing::loopback {

// Where a request target points in the object routes "/storage/v1/object/<bucket>/<name>".
struct ObjectRoute {
  std::string bucket;                 // percent-decoded
  std::string rawName;                // as sent, still percent-encoded
  std::optional<std::string> name;    // percent-decoded; none if the encoding is broken
};

// The object route of a request target, or none for any other path. As the real service does, the
// target is cut at the first raw "?" or "#" before the path is split and decoded, so "%3F" in a
// name stays part of it while a raw "?" starts the query.
std::optional<ObjectRoute> parseObjectRoute(const std::string& target);

// The service's rule for object names: not empty, and only ASCII letters and digits, space and
// _ / ! - . * ' ( ) & $ @ = ; : + , ?
bool isValidObjectName(const std::string& name);

}  // namespace lomars::testing::loopback
