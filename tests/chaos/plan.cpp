/*
 * Draws a chaos run from a seed: first one to five files with distinct names, then a fault with
 * the details its kind needs, and last, for faults that strike a file, a big replacement body and
 * the content after the change. All draws come from one generator in a fixed order, so adding,
 * dropping or moving a draw changes what existing seeds produce. The last step overwrites the size
 * and offset chosen before it.
 */
#include "chaos/plan.h"

#include <set>

#include "chaos/rng.h"

namespace lomars::chaos {
namespace {

// Sizes around the edges where transfers change gear: empty, tiny, the TLS record, the tool's
// 1 MiB upload block, and a few MiB.
std::uint64_t drawSize(Rng& rng) {
  unsigned roll = static_cast<unsigned>(rng.between(0, 99));
  if (roll < 12) return 0;
  if (roll < 30) return rng.between(1, 200);
  if (roll < 55) return rng.between(201, 64 << 10);
  if (roll < 78) return rng.between((64 << 10) + 1, 1 << 20);
  if (roll < 90) return rng.between((1 << 20) + 1, 4 << 20);
  // The remaining tenth lands on a power of two or one byte to either side, from 8 KiB to 4 MiB.
  // An exponent of 20, for example, gives 1048575, 1048576 or 1048577.
  std::uint64_t edge = 1ull << rng.between(13, 22);
  return edge + rng.between(0, 2) - 1;
}

// Names with spaces, "?" (allowed by the service), "#" (refused by it, which gives exit status 1)
// and subfolders; never a leading "-" or a "." component.
std::string drawName(Rng& rng) {
  // Repeated entries are weights: three of the seven folders are empty, so about 43% of names have
  // no folder.
  static const char* const folders[] = {"", "", "", "sub/", "two words/", "a/b c/", "q?/"};
  static const char* const words[] = {"photo", "report", "data", "x", "notes 2024", "a b", "long name with spaces"};
  static const char* const marks[] = {"", "", "", "", " ", "?", "?v=1", "#frag", " (1)", "&", "="};
  static const char* const extensions[] = {".bin", ".txt", ".png", ".json", "", ".tar.gz"};
  std::string name = rng.pick(folders);
  name += rng.pick(words);
  name += rng.pick(marks);
  name += rng.pick(extensions);
  return name;
}

FaultKind drawKind(Rng& rng) {
  struct Weighted {
    FaultKind kind;
    unsigned weight;
  };
  static const Weighted table[] = {
      {FaultKind::None, 4},           {FaultKind::CutUpstream, 10},       {FaultKind::CutDownstream, 8},
      {FaultKind::Stall, 4},          {FaultKind::EarlyAnswerClose, 8},   {FaultKind::EarlyAnswerKeep, 8},
      {FaultKind::CloseIdle, 7},      {FaultKind::CloseAfterNextHead, 7}, {FaultKind::TruncatedAnswer, 7},
      {FaultKind::GarbledAnswer, 8},  {FaultKind::OversizedAnswer, 5},    {FaultKind::FileRewritten, 9},
      {FaultKind::FileTruncated, 5},  {FaultKind::FileGrown, 5},          {FaultKind::FileMappedRewritten, 9},
  };
  unsigned total = 0;
  for (const auto& entry : table) total += entry.weight;
  // Walks the table, taking off weights until the roll falls inside one. The weights add up to
  // 104; a roll of 15 loses 4 for None and 10 for CutUpstream, and the 1 left is below 8, so it
  // picks CutDownstream.
  auto roll = static_cast<unsigned>(rng.between(0, total - 1));
  for (const auto& entry : table) {
    if (roll < entry.weight) return entry.kind;
    roll -= entry.weight;
  }
  // Not reached, since the roll is below the total; the function still needs a return here.
  return FaultKind::None;
}

bool hitsAFile(FaultKind kind) {
  return kind == FaultKind::EarlyAnswerClose || kind == FaultKind::EarlyAnswerKeep || changesTheFile(kind);
}

}  // namespace

RunPlan drawPlan(std::uint64_t seed, const PlanLimits& limits) {
  Rng rng(seed);
  RunPlan plan;
  plan.seed = seed;

  std::size_t count = rng.between(1, 5);
  std::set<std::string> taken;
  while (plan.files.size() < count) {
    std::string name = drawName(rng);
    // A name drawn twice is dropped and drawn again, so the loop ends with `count` different
    // paths. The names serve as object names too, where a duplicate would overwrite the first.
    if (!taken.insert(name).second) continue;
    PlannedFile file;
    file.path = name;
    file.bytes = rng.bytes(drawSize(rng));
    // The "old:" prefix keeps a stored object from ever equalling its new file.
    if (rng.chance(40)) file.existing = "old:" + rng.bytes(rng.between(0, 4096));
    plan.files.push_back(std::move(file));
  }

  Fault& fault = plan.fault;
  fault.kind = drawKind(rng);
  fault.close = static_cast<CloseStyle>(rng.between(0, 2));
  // Counted from 0, so that it can index `plan.files` below.
  fault.request = static_cast<int>(rng.between(0, count - 1));
  fault.pick = rng.next();
  switch (fault.kind) {
    case FaultKind::CutUpstream:
    case FaultKind::Stall: {
      // Often within the head, where framing decisions are made; otherwise anywhere in the body.
      fault.downstream = fault.kind == FaultKind::Stall && rng.chance(50);
      // The body size of the file with the request's number sets the range: for 100 bytes the
      // offset runs from 0 to 1000, which covers head and body and may lie past the end of both.
      const PlannedFile& file = plan.files[static_cast<std::size_t>(fault.request)];
      if (fault.downstream)
        fault.offset = rng.between(0, 200);   // answers are about 200 bytes
      else if (rng.chance(50))
        fault.offset = rng.between(0, 600);   // request heads are about 500
      else
        fault.offset = rng.between(0, file.bytes.size() + 900);
      fault.pauseMs = static_cast<unsigned>(rng.between(20, 400));
      break;
    }
    case FaultKind::CutDownstream:
      fault.offset = rng.between(0, 200);
      break;
    case FaultKind::EarlyAnswerClose:
    case FaultKind::EarlyAnswerKeep:
      fault.answer = static_cast<MadeUpAnswer>(rng.between(0, 2));
      break;
    case FaultKind::CloseAfterNextHead:
      // Only a connection that already served a request is a kept-alive one.
      fault.request = static_cast<int>(rng.between(1, count));
      break;
    case FaultKind::OversizedAnswer:
      fault.answer = rng.chance(50) ? MadeUpAnswer::Stored : MadeUpAnswer::Refused;
      fault.size = rng.between(limits.oversizedMin, limits.oversizedMax);
      break;
    default:
      break;
  }

  if (hitsAFile(fault.kind)) {
    // Chosen apart from `fault.request`, which plays no part in picking the file.
    fault.file = rng.between(0, count - 1);
    PlannedFile& target = plan.files[fault.file];
    // With the default limits this is 7 to 10 MiB. It has to come before the changed content,
    // which is derived from these bytes.
    target.bytes = rng.bytes(limits.bigFileMin + rng.between(0, limits.bigFileSpread));
    fault.offset = rng.between(0, limits.earlyOffsetMax);
    std::size_t size = target.bytes.size();
    if (fault.kind == FaultKind::FileRewritten || fault.kind == FaultKind::FileMappedRewritten)
      plan.changedBytes = rng.bytes(size);
    // Ends at size - 1 so that the file really gets shorter; it may also become empty.
    if (fault.kind == FaultKind::FileTruncated) plan.changedBytes = target.bytes.substr(0, rng.between(0, size - 1));
    // At least one byte is added, and the old content stays as the beginning.
    if (fault.kind == FaultKind::FileGrown) plan.changedBytes = target.bytes + rng.bytes(rng.between(1, 1 << 20));
  }
  return plan;
}

std::vector<std::string> pathsOf(const RunPlan& plan) {
  std::vector<std::string> paths;
  for (const auto& file : plan.files) paths.push_back(file.path);
  return paths;
}

}  // namespace lomars::chaos
