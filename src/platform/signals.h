#pragma once

namespace lomars::platform {

// A closed pipe on standard output must be an error that is reported, not a silent death; and a peer
// that closes a TLS connection must not kill the process either. Where writing to a closed pipe
// raises a signal, it is ignored, so the write fails instead.
void ignoreBrokenPipe();

}  // namespace lomars::platform
