#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace lomars::testing {

// Reads `first` and `second` (pipes, or a terminal's master side) until both end, appending what
// arrives to `firstOut` and `secondOut`, and closes them. Both are read together, so a child that
// fills one while the other is being waited on can't stall. At `deadline`, if there is one,
// `atDeadline` is called once (it should make both end, say by killing the writer) and reading goes
// on. Returns whether the deadline passed.
bool readToEnd(int first, int second, std::string& firstOut, std::string& secondOut,
               std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt,
               const std::function<void()>& atDeadline = {});

}  // namespace lomars::testing
