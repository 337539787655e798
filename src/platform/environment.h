#pragma once

#include <optional>
#include <string>

namespace lomars::platform {

// The value of the environment variable `name`, as UTF-8 where the system keeps another encoding
// (Windows' C runtime gives the ANSI code page, where most characters are lost: the UTF-16
// environment is read instead); none when it is not set.
std::optional<std::string> environmentVariable(const std::string& name);

}  // namespace lomars::platform
