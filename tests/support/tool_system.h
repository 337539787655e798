#pragma once

#include <string>

namespace lomars::testing {

// Whether the tool under test is a Windows program (run under wine): LOMARS_TEST_TOOL_SYSTEM is
// "windows", as scripts/windows-check sets it. The suite itself always runs on Linux.
bool toolIsWindows();

}  // namespace lomars::testing
