#include "lomars_main.h"

#include "cli/console.h"
#include "cli/environment_settings.h"
#include "cli/exit_status.h"
#include "cli/interruptions.h"
#include "cli/upload_run.h"
#include "errors.h"
#include "platform/read_lease.h"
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

    // Before the client, and so before any thread the transfer may start: see Interruptions and
    // ReadLeases.
    Interruptions interruptions;
    ReadLeases leases;
    ServiceClient client(settingsFromEnvironment());
    client.storage.leases = &leases;
    if (uploadAll(client.storage, args.positionals, &interruptions) > 0) status = exitRefused;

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
