#pragma once

namespace lomars {

// What the process's exit status tells a script. A failure is never reported as 0.
enum ExitStatus : int {
  exitSuccess = 0,   // help, version, or every path stored
  exitRefused = 1,   // the run went through, but the service refused at least one path
  exitStopped = 2,   // the run stopped early: a setting, a file, the network or an answer failed
  exitUsage = 64,    // the command line was malformed (EX_USAGE)
};

}  // namespace lomars
