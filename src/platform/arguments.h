#pragma once

#include <string>
#include <vector>

namespace lomars::platform {

// The arguments the program was started with, after its own name, as UTF-8 where the system has
// another encoding for them: Windows hands `main` its arguments in the ANSI code page, which can't
// hold most names, so they are taken from the UTF-16 command line instead.
std::vector<std::string> programArguments(int argc, char** argv);

}  // namespace lomars::platform
