#include <clocale>
#include <exception>
#include <string>
#include <vector>

#include "cli/exit_status.h"
#include "lomars_main.h"
#include "platform/arguments.h"
#include "platform/output.h"
#include "platform/signals.h"

// The one place where the failures that stop a run (a missing setting, an unreadable file, a failed
// connection, a garbled answer, standard output that can't be written) are reported: one line on
// standard error, and a status that says the run did not finish.
int main(int argc, char** argv) {
  // curl's tool does the same.
  lomars::platform::ignoreBrokenPipe();
  // The character set of the user's locale, and nothing else of it: libcurl needs it to turn an
  // internationalised host name into its ASCII form, and the progress line to know how wide a
  // character is. Messages, numbers and letter case stay as they are in every locale.
  std::setlocale(LC_CTYPE, "");
  std::vector<std::string> arguments = lomars::platform::programArguments(argc, argv);
  try {
    return lomars::runMain(arguments);
  } catch (const std::exception& e) {
    // One write, like every line of standard output. Nothing is left to tell if it fails.
    lomars::platform::writeWhole(lomars::platform::Stream::error, std::string("lomars: ") + e.what() + "\n");
    return lomars::exitStopped;
  }
}
