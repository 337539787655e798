#include "lomars_main.h"

#include "cli/console.h"
#include "cli/environment_settings.h"
#include "cli/exit_status.h"
#include "cli/interruption.h"
#include "cli/progress_display.h"
#include "cli/upload_run.h"
#include "errors.h"
#include "platform/read_lease.h"
#include "platform/terminal.h"
#include "storage/service_client.h"

namespace lomars {

OptionParser buildParser() {
  OptionParser parser;
  parser.addFlag({"help", 'h', "Print this usage information."});
  parser.addFlag({"verbose", 'v', "Show additional command output."});
  parser.addFlag({"version", '\0', "Print the tool version."});
  return parser;
}

void printUsage(const OptionParser& parser) {
  printLine("Usage: lomars <flags> [arguments]");
  printLine(parser.usageText());
}

int runMain(const std::vector<std::string>& arguments) {
  OptionParser parser = buildParser();
  bool parsed = false;
  int status = exitSuccess;
  try {
    ParsedArguments args = parser.parseArguments(arguments);
    parsed = true;
    if (args.wasGiven("help")) {
      printUsage(parser);
      return exitSuccess;
    }
    if (args.wasGiven("version")) {
      printLine(std::string("lomars version: ") + LOMARS_VERSION);
      return exitSuccess;
    }
    bool verbose = args.wasGiven("verbose");

    // What is shown of each request: a progress line on standard error when a person watches it.
    // The interruption passes every report on to it; made before the client, and so before any
    // thread the transfer may start, as are the leases (see Interruption and ReadLeases).
    ProgressDisplay display;
    NoProgress nothing;
    Interruption interruption(platform::isTerminal(platform::Stream::error) ? static_cast<ProgressSink&>(display)
                                                                            : nothing);
    platform::ReadLeases leases;
    ServiceClient client(settingsFromEnvironment(), &leases);
    if (uploadAll(client.storage, args.positionals, interruption) > 0) status = exitRefused;

    printLine("Positional arguments: " + listText(args.positionals));
    if (verbose) printLine("[VERBOSE] All arguments: " + listText(args.allArguments));
  } catch (const FormatError& e) {
    printLine(e.message);
    printLine("");
    printUsage(parser);
    status = parsed ? exitStopped : exitUsage;
  }
  printLine("Done");
  return status;
}

}  // namespace lomars
