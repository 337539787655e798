#pragma once

#include <string>

namespace lomars::platform {

// Why a call failed, for the error `code` GetLastError gave: in the words the C library uses for the
// same failure on every system ("No such file or directory", "Permission denied", "Broken pipe"), so
// that a message reads the same on Windows as on Linux; in Windows' own words for the rest.
std::string systemErrorText(unsigned long code);

}  // namespace lomars::platform
