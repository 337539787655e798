#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "chaos/fault.h"

namespace lomars::chaos {

struct PlannedFile {
  std::string path;                       // relative to the run's folder; also the object's name
  std::string bytes;
  std::optional<std::string> existing;    // an object already stored under the name, other bytes
};

// Everything a run does, drawn from its seed alone.
struct RunPlan {
  std::uint64_t seed = 0;
  std::vector<PlannedFile> files;
  Fault fault;
  std::string changedBytes;   // file changes: the target file's whole content after the change
};

struct PlanLimits {
  // Early answers and file changes hit a file at least this big, at a body byte below
  // `earlyOffsetMax`: whatever follows that byte is more than the kernel can hold in the tool's
  // send buffer and ours, so the tool cannot have sent its last byte before an early answer arrives.
  std::uint64_t bigFileMin = 7u << 20;
  std::uint64_t bigFileSpread = 3u << 20;
  std::uint64_t earlyOffsetMax = 1u << 20;
  // A tool that holds a whole answer in memory needs about five times its size: from 13 MiB on,
  // that is past the 64 MiB limit, and at 40 MiB still takes only seconds.
  std::uint64_t oversizedMin = 4u << 20;
  std::uint64_t oversizedMax = 40u << 20;
};

RunPlan drawPlan(std::uint64_t seed, const PlanLimits& limits);

std::vector<std::string> pathsOf(const RunPlan& plan);

}  // namespace lomars::chaos
