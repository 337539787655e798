#pragma once

#include <string>

namespace lomars::testing {

// Whether the tool under test is a Windows program (run under wine): LOMARS_TEST_TOOL_SYSTEM is
// "windows", as scripts/windows-check sets it. The suite itself always runs on Linux.
bool toolIsWindows();

// The host a test names in the URL of a local TLS server for the tool to reach it by: 127.0.0.1, or
// localhost for the Windows tool, whose TLS (Schannel as libcurl drives it) matches a certificate
// by host name alone and refuses an address. Local servers' certificates name both.
std::string tlsHostForTool();

}  // namespace lomars::testing
