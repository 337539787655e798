#pragma once

#include <string>
#include <vector>

#include "cli/option_parser.h"

namespace lomars {

// The table of the tool's flags: help, verbose, version.
OptionParser buildParser();

// "Usage: lomars <flags> [arguments]" followed by the flag table.
void printUsage(const OptionParser& parser);

// The whole run for the arguments after the command name; returns the exit status. Malformed text
// (the command line, or an answer that can't be decoded) is answered here with its message and the
// usage; every other failure propagates to the caller, which reports it.
int runMain(const std::vector<std::string>& arguments);

}  // namespace lomars
