#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace lomars::testing {

struct ToolResult {
  std::string out;  // standard output
  std::string err;  // standard error
  int status = -1;  // exit status, or -1 when the process died of a signal
  int signal = 0;   // the signal the process died of; 0 when it exited
  // What the process read through read(2) and its kin, files and pipes alike (its "rchar" in
  // /proc/<pid>/io, threads included), taken once it has ended; 0 where that can't be read.
  std::uint64_t bytesRead = 0;
};

// Runs the built lomars as a user would, with `arguments` after the command name. The environment is
// the test's own minus the tool's settings; `environment` adds to it (an empty optional removes).
// Standard input is /dev/null.
ToolResult runTool(const std::vector<std::string>& arguments,
                   const std::map<std::string, std::optional<std::string>>& environment = {},
                   const std::string& workingDirectory = {});

// As runTool, but with standard error on a pseudo-terminal in raw mode, as when a person watches the
// run; `err` holds the bytes the terminal received, exactly as written. Standard output stays a pipe.
// `columns`, if not 0, is the terminal's width; otherwise it has no size.
ToolResult runToolOnTerminal(const std::vector<std::string>& arguments,
                             const std::map<std::string, std::optional<std::string>>& environment = {},
                             const std::string& workingDirectory = {}, unsigned short columns = 0);

// As runTool, or runToolOnTerminal with `columns` other than 0, but sends `signal` to the tool the
// first time `ready` returns true (asked every 10 ms while the tool runs, for at most 30 s).
ToolResult runToolSignalled(const std::vector<std::string>& arguments,
                            const std::map<std::string, std::optional<std::string>>& environment,
                            const std::string& workingDirectory, const std::function<bool()>& ready, int signal,
                            unsigned short columns = 0);

// Runs `commandLine` with /bin/sh -c, as a user's shell would, with the built tool first on PATH as
// `lomars`; standard output and error are collected as with runTool, and `status` is the shell's.
ToolResult runShell(const std::string& commandLine,
                    std::map<std::string, std::optional<std::string>> environment = {},
                    const std::string& workingDirectory = {});

// The "rchar" of /proc/<process>/io: what that process ("self" for this one) has read through read(2)
// and its kin, its threads included; 0 where it can't be read.
std::uint64_t bytesReadBy(const std::string& process);

// Path of the tool under test: the one this build made, or the one LOMARS_TEST_TOOL names (such as the
// portable binary, so that the same suite checks it).
std::string toolPath();

// Whether the tool under test runs under a user-mode emulator: LOMARS_TEST_EMULATED names the binary
// that toolPath() runs under it, as scripts/portable-check sets it for another architecture's binary
// under qemu. It then computes some tens of times slower, so tests that move gigabytes scale their
// sizes to it.
bool underEmulation();

// The program file of the tool under test: toolPath(), or under emulation the binary it runs.
std::string toolBinary();

}  // namespace lomars::testing
