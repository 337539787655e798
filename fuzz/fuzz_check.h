#pragma once

#include <cstdio>
#include <cstdlib>

namespace lomars::fuzz {

// A broken invariant is a crash for libFuzzer: it saves the input as a reproducer and the run fails.
// The message says which invariant, since the stack alone only says where.
inline void require(bool holds, const char* invariant) {
  if (holds) return;
  std::fprintf(stderr, "invariant broken: %s\n", invariant);
  std::abort();
}

}  // namespace lomars::fuzz
