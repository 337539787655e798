#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "cli/console.h"
#include "cli/exit_status.h"
#include "lomars_main.h"

// The one place where the failures that stop a run (a missing setting, an unreadable file, a failed
// connection, a garbled answer) are reported: one line on standard error, and a status that says the
// run did not finish.
int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  int status;
  try {
    status = lomars::runMain(arguments);
  } catch (const std::exception& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "lomars: %s\n", e.what());
    status = lomars::exitStopped;
  }
  if (!lomars::outputIntact()) {
    std::fprintf(stderr, "lomars: could not write to standard output\n");
    if (status == lomars::exitSuccess) status = lomars::exitStopped;
  }
  return status;
}
