/*
 * Reads environment variables as wide text, converting the name and the value; an unset one gives
 * nullopt.
 */
#include "platform/environment.h"

#include <cstdlib>

#include "platform/windows/wide_text.h"

namespace lomars::platform {

std::optional<std::string> environmentVariable(const std::string& name) {
  const wchar_t* value = ::_wgetenv(widened(name).c_str());
  if (!value) return std::nullopt;
  return narrowed(value);
}

}  // namespace lomars::platform
