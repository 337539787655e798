#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "chaos/fault.h"
#include "chaos/plan.h"
#include "chaos/tool_process.h"
#include "loopback/certificate.h"

namespace lomars::chaos {

struct RunSetup {
  testing::Certificate certificate;   // the proxy's, which the tool trusts
  PlanLimits plan;
  long maxRssKiB = 64 * 1024;
  std::chrono::milliseconds toolLimit{60000};
};

struct RunReport {
  std::uint64_t seed = 0;
  Fault fault;
  std::string faultText;
  std::optional<std::string> fired;     // what the proxy did, if the fault struck
  ToolRun tool;
  std::vector<std::string> violations;
  std::vector<std::string> troubles;    // the harness's own failures: the run proves nothing
};

// One run: the plan drawn from `seed`, its files and pre-stored objects, the tool through the fault
// proxy, and every rule checked against what came out.
RunReport runOnce(std::uint64_t seed, const RunSetup& setup);

}  // namespace lomars::chaos
