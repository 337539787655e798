// What the oracle relies on in a plan: the same seed gives the same run, and the faults that need a
// big file get one big enough for their verdict to mean something.
#include <gtest/gtest.h>

#include <set>

#include "chaos/plan.h"
#include "chaos/rng.h"

namespace lomars::chaos {
namespace {

bool samePlan(const RunPlan& a, const RunPlan& b) {
  if (a.files.size() != b.files.size() || a.changedBytes != b.changedBytes) return false;
  for (std::size_t i = 0; i < a.files.size(); ++i)
    if (a.files[i].path != b.files[i].path || a.files[i].bytes != b.files[i].bytes ||
        a.files[i].existing != b.files[i].existing)
      return false;
  const Fault& f = a.fault;
  const Fault& g = b.fault;
  return f.kind == g.kind && f.request == g.request && f.offset == g.offset && f.file == g.file &&
         f.close == g.close && f.answer == g.answer && f.size == g.size && f.pick == g.pick;
}

// Small big files keep these tests quick; the rules don't depend on the size.
PlanLimits smallLimits() {
  PlanLimits limits;
  limits.bigFileMin = 256u << 10;
  limits.bigFileSpread = 64u << 10;
  limits.earlyOffsetMax = 64u << 10;
  return limits;
}

TEST(Plan, SeedRepeatsTheRun) {
  PlanLimits limits = smallLimits();
  for (std::uint64_t seed : {0ull, 1ull, 42ull, 0xfedcba9876543210ull}) {
    EXPECT_TRUE(samePlan(drawPlan(seed, limits), drawPlan(seed, limits))) << seed;
    EXPECT_FALSE(samePlan(drawPlan(seed, limits), drawPlan(seed + 1, limits))) << seed;
    // A run's printed seed, given back as the series seed, is the series' first run.
    EXPECT_EQ(runSeed(seed, 0), seed);
    EXPECT_NE(runSeed(seed, 1), seed);
  }
  std::set<std::uint64_t> seeds;
  for (std::uint64_t i = 0; i < 1000; ++i) seeds.insert(runSeed(7, i));
  EXPECT_EQ(seeds.size(), 1000u);
}

TEST(Plan, FilesAndFaultsAreFitForTheirChecks) {
  PlanLimits limits = smallLimits();
  std::set<FaultKind> kinds;
  bool sawHash = false, sawFolder = false, sawExisting = false, sawEmpty = false;
  for (std::uint64_t seed = 0; seed < 400; ++seed) {
    RunPlan plan = drawPlan(runSeed(99, seed), limits);
    ASSERT_FALSE(plan.files.empty());
    std::set<std::string> names;
    for (const auto& file : plan.files) {
      EXPECT_TRUE(names.insert(file.path).second) << "a path twice: " << file.path;
      EXPECT_NE(file.path.front(), '-') << file.path;
      // An object already there must differ from its file, or an upload that never happened would pass.
      if (file.existing) {
        EXPECT_NE(*file.existing, file.bytes) << file.path;
      }
      sawHash |= file.path.find('#') != std::string::npos;
      sawFolder |= file.path.find('/') != std::string::npos;
      sawExisting |= file.existing.has_value();
      sawEmpty |= file.bytes.empty();
    }
    const Fault& fault = plan.fault;
    kinds.insert(fault.kind);
    bool hitsFile = fault.kind == FaultKind::EarlyAnswerClose || fault.kind == FaultKind::EarlyAnswerKeep ||
                    changesTheFile(fault.kind);
    if (!hitsFile) continue;
    ASSERT_LT(fault.file, plan.files.size());
    const std::string& before = plan.files[fault.file].bytes;
    EXPECT_GE(before.size(), limits.bigFileMin);
    EXPECT_LE(fault.offset, limits.earlyOffsetMax);
    if (fault.kind == FaultKind::FileRewritten || fault.kind == FaultKind::FileMappedRewritten) {
      EXPECT_EQ(plan.changedBytes.size(), before.size());
      EXPECT_NE(plan.changedBytes, before);
    } else if (fault.kind == FaultKind::FileTruncated) {
      EXPECT_LT(plan.changedBytes.size(), before.size());
      EXPECT_EQ(before.compare(0, plan.changedBytes.size(), plan.changedBytes), 0);
    } else if (fault.kind == FaultKind::FileGrown) {
      EXPECT_GT(plan.changedBytes.size(), before.size());
      EXPECT_EQ(plan.changedBytes.compare(0, before.size(), before), 0);
    }
  }
  EXPECT_EQ(kinds.size(), std::size(allFaultKinds)) << "every kind of fault comes up";
  EXPECT_TRUE(sawHash && sawFolder && sawExisting && sawEmpty);
}

}  // namespace
}  // namespace lomars::chaos
