#include "platform/signals.h"

#include <csignal>

namespace lomars::platform {

void ignoreBrokenPipe() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace lomars::platform
