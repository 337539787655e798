#pragma once

#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "support/run_tool.h"

namespace lomars::testing {

// The command that runs the tests' Windows helper program, lomars-file-holder (tests/windows), under
// wine beside the Windows tool: LOMARS_TEST_FILE_HOLDER, as scripts/windows-check sets it; empty
// when the suite runs without one.
std::string fileHolderCommand();

// The helper run to its end with `arguments`: its standard output (lines ending in "\n") and exit
// status (-1 when it died of a signal).
struct HelperResult {
  std::string out;
  int status = -1;
};
HelperResult runFileHolder(const std::vector<std::string>& arguments);

// The helper kept running with `arguments`, talked to a line at a time: commands go to its standard
// input, its answers come from its standard output. Destroying it closes its input and waits for it.
class FileHolderSession {
 public:
  explicit FileHolderSession(const std::vector<std::string>& arguments);   // throws if it can't start
  ~FileHolderSession();
  FileHolderSession(const FileHolderSession&) = delete;
  FileHolderSession& operator=(const FileHolderSession&) = delete;

  // The next line it writes, without its line end; empty once its output has ended.
  std::string readLine();
  void writeLine(const std::string& line);
  // Closes its input, which ends it, and waits: its exit status (-1 when it died of a signal).
  int finish();

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  std::string pending_;
  int status_ = -1;
};

// The Windows tool's program file, LOMARS_TEST_WINDOWS_TOOL (as scripts/windows-check sets it); empty
// when the suite runs without it.
std::string windowsToolProgram();

// Runs the Windows tool as another Windows program starts it (the helper's `start`): `arguments` is
// the text of its command line after its name, quotes and all, exactly as cmd.exe would hand over
// what a user typed. The environment and folder are as for runTool.
ToolResult runWindowsCommandLine(const std::string& arguments,
                                 const std::map<std::string, std::optional<std::string>>& environment,
                                 const std::string& workingDirectory);

}  // namespace lomars::testing
