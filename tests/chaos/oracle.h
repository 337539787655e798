#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "chaos/tool_process.h"

namespace lomars::chaos {

// What standard output says about one path: its "Uploading" line and the lines after it up to the
// next path's "Uploading" line or the closing lines.
struct PathSection {
  std::string path;
  bool updating = false;                 // "File exists, updating <path> instead" followed
  std::vector<std::string> refusals;     // any other line: the service's message
};

struct Transcript {
  enum class Ending {
    Summary,           // "Positional arguments: [...]" and "Done": the run went through
    Stopped,           // no closing lines: the run stopped at the last section's path
    MalformedAnswer,   // a message, an empty line, the usage and "Done"
    Unreadable,        // none of these
  };
  Ending ending = Ending::Unreadable;
  std::vector<PathSection> sections;
  std::string problem;                   // for Unreadable: what didn't fit
};

// Reads the tool's standard output for a run over `paths`, in that order.
Transcript readTranscript(const std::string& out, const std::vector<std::string>& paths);

// What must hold of each path the tool shows as done.
struct PathTruth {
  std::string path;                      // as given; also the object's name
  std::vector<std::string> accepted;     // contents it may be stored with: the file's, or for a file
                                         // changed during the run its whole old or whole new content
};

struct Evidence {
  ToolRun run;
  // The stored object's bytes, if there is one.
  std::function<std::optional<std::string>(const std::string&)> stored;
  // Whether every declared body byte of the last request for the path reached the server side
  // before the tool was answered.
  std::function<bool(const std::string&)> sentWhole;
  // The fault only closed kept-alive connections between or at the start of requests, which a run
  // must get past by sending the request again on a new connection.
  bool closedKeptAliveOnly = false;
};

struct Limits {
  std::string secret;         // must appear in no output
  long maxRssKiB = 64 * 1024;
};

// Every rule the run broke, one line each; empty when it kept them all:
// - a path shown as done is stored with exactly an accepted content, and its body went out whole;
// - exit 0 only with every path done; 1 only after the closing lines, with a refusal line for each
//   refused path; 2 with exactly one "lomars: " line on standard error, or the malformed-answer
//   output with nothing on standard error; nothing else; never 2 when only kept-alive connections
//   were closed;
// - the secret in no output, peak memory under the limit, no hang.
std::vector<std::string> check(const std::vector<PathTruth>& truths, const Evidence& evidence, const Limits& limits);

}  // namespace lomars::chaos
