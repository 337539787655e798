#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace lomars::chaos {

// How one process of the built tool ended.
struct ToolRun {
  std::string out;
  std::string err;
  int status = -1;              // exit status; -1 when it died of a signal
  bool timedOut = false;        // killed at the time limit
  long maxRssKiB = 0;           // peak resident memory, from wait4
  double seconds = 0;
};

// Runs the built lomars with `arguments` in `directory`, with the caller's environment less the tool's
// settings plus `environment`, standard input /dev/null. Kills it at `limit`.
ToolRun runToolMeasured(const std::vector<std::string>& arguments,
                        const std::map<std::string, std::string>& environment, const std::string& directory,
                        std::chrono::milliseconds limit);

}  // namespace lomars::chaos
