/*
 * Reads environment variables through getenv, telling an unset one (nullopt) from an empty one.
 */
#include "platform/environment.h"

#include <cstdlib>

namespace lomars::platform {

std::optional<std::string> environmentVariable(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

}  // namespace lomars::platform
