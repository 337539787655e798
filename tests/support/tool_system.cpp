#include "support/tool_system.h"

#include <cstdlib>
#include <cstring>

namespace lomars::testing {

bool toolIsWindows() {
  const char* system = std::getenv("LOMARS_TEST_TOOL_SYSTEM");
  return system && std::strcmp(system, "windows") == 0;
}

}  // namespace lomars::testing
