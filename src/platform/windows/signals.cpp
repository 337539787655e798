#include "platform/signals.h"

namespace lomars::platform {

// Windows raises no signal for a closed pipe: the write fails, which is what the tool wants.
void ignoreBrokenPipe() {}

}  // namespace lomars::platform
