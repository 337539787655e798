#include "platform/arguments.h"

namespace lomars::platform {

// Bytes, as the shell passed them: a file name is whatever bytes name the file.
std::vector<std::string> programArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

}  // namespace lomars::platform
