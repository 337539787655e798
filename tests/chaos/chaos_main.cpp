// make chaos: a seeded series of short runs of the built tool, each through a proxy that injects one
// fault at a random point, each checked against the tool's promise: a path shown as done is stored
// byte for byte, and the exit status tells the truth.
//
//   lomars-chaos [--seed N] [--runs N] [--verbose]
//
// Without --seed a fresh seed is drawn. Each run prints its own seed on failure; given back with
// --runs 1, it repeats that run.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <string>

#include "chaos/chaos_run.h"
#include "chaos/rng.h"
#include "loopback/certificate.h"
#include "loopback/temp_dir.h"

namespace {

using namespace lomars::chaos;

struct Options {
  std::uint64_t seed = 0;
  bool seeded = false;
  unsigned runs = 200;
  bool verbose = false;
};

[[noreturn]] void usage(const char* problem) {
  std::fprintf(stderr, "lomars-chaos: %s\nusage: lomars-chaos [--seed N] [--runs N] [--verbose]\n", problem);
  std::exit(64);
}

std::uint64_t number(const char* text) {
  char* end = nullptr;
  errno = 0;
  unsigned long long value = std::strtoull(text, &end, 0);
  if (errno != 0 || end == text || *end != '\0') usage("not a number");
  return value;
}

Options parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--verbose") {
      options.verbose = true;
    } else if ((arg == "--seed" || arg == "--runs") && i + 1 < argc) {
      std::uint64_t value = number(argv[++i]);
      if (arg == "--seed") {
        options.seed = value;
        options.seeded = true;
      } else {
        options.runs = static_cast<unsigned>(value);
      }
    } else {
      usage(("unknown argument " + arg).c_str());
    }
  }
  return options;
}

// The largest send buffer the kernel grows a socket to: what an early answer must outrun.
std::uint64_t maxSendBuffer() {
  std::ifstream file("/proc/sys/net/ipv4/tcp_wmem");
  std::uint64_t least = 0, initial = 0, most = 0;
  if (file >> least >> initial >> most) return most;
  return 4u << 20;
}

std::string statusName(const RunReport& report) {
  if (report.tool.timedOut) return "killed";
  if (report.tool.status < 0) return "signal";
  return "exit " + std::to_string(report.tool.status);
}

void printFailure(unsigned index, const RunReport& report) {
  std::printf("FAIL run %u seed=%llu fault=%s\n", index, static_cast<unsigned long long>(report.seed),
              report.faultText.c_str());
  std::printf("  struck: %s\n", report.fired ? report.fired->c_str() : "(never)");
  std::printf("  %s after %.2f s, peak %ld MiB\n", statusName(report).c_str(), report.tool.seconds,
              report.tool.maxRssKiB / 1024);
  for (const auto& violation : report.violations) std::printf("  - %s\n", violation.c_str());
  for (const auto& trouble : report.troubles) std::printf("  - harness: %s\n", trouble.c_str());
  auto excerpt = [](const std::string& text) {
    return text.size() > 600 ? text.substr(0, 600) + "...\n" : text;
  };
  std::printf("  stdout:\n%s", excerpt(report.tool.out).c_str());
  if (!report.tool.err.empty()) std::printf("  stderr:\n%s", excerpt(report.tool.err).c_str());
  std::printf("  repeat: make chaos SEED=%llu RUNS=1\n", static_cast<unsigned long long>(report.seed));
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  Options options = parse(argc, argv);
  if (!options.seeded) options.seed = (std::uint64_t{std::random_device{}()} << 32) ^ std::random_device{}();
  std::printf("chaos: %u runs from seed %llu\n", options.runs, static_cast<unsigned long long>(options.seed));
  std::fflush(stdout);

  lomars::testing::TempDir certificates;
  RunSetup setup;
  setup.certificate = lomars::testing::makeCertificate(certificates.path(), {"127.0.0.1"});
  setup.plan.bigFileMin = maxSendBuffer() + (3u << 20);

  struct Tally {
    unsigned drawn = 0;
    unsigned struck = 0;
    unsigned failed = 0;
    std::map<std::string, unsigned> outcomes;
  };
  std::map<std::string, Tally> byFault;
  std::map<std::string, unsigned> byStatus;
  unsigned failures = 0;
  std::vector<std::uint64_t> failedSeeds;
  double toolSeconds = 0;
  auto started = std::chrono::steady_clock::now();
  for (unsigned i = 0; i < options.runs; ++i) {
    RunReport report = runOnce(runSeed(options.seed, i), setup);
    bool failed = !report.violations.empty() || !report.troubles.empty();
    Tally& tally = byFault[kindName(report.fault.kind)];
    ++tally.drawn;
    if (report.fired) ++tally.struck;
    ++byStatus[statusName(report)];
    ++tally.outcomes[statusName(report)];
    toolSeconds += report.tool.seconds;
    if (failed) {
      ++tally.failed;
      ++failures;
      failedSeeds.push_back(report.seed);
      printFailure(i, report);
    } else if (options.verbose) {
      std::printf("ok   run %u seed=%llu %s: %s, %.2f s, %ld MiB; %s\n", i,
                  static_cast<unsigned long long>(report.seed), report.faultText.c_str(), statusName(report).c_str(),
                  report.tool.seconds, report.tool.maxRssKiB / 1024, report.fired ? report.fired->c_str() : "never struck");
      if (!report.tool.err.empty()) std::printf("       %s", report.tool.err.c_str());
    }
    if (!options.verbose && (i + 1) % 50 == 0) {
      std::printf("chaos: %u of %u runs, %u failed\n", i + 1, options.runs, failures);
    }
    std::fflush(stdout);
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

  std::printf("\nchaos summary (seed %llu)\n", static_cast<unsigned long long>(options.seed));
  std::printf("  runs: %u in %.1f s (%.3f s per run, %.3f s of it in the tool)\n", options.runs, seconds,
              options.runs ? seconds / options.runs : 0.0, options.runs ? toolSeconds / options.runs : 0.0);
  std::printf("  faults: drawn / struck / failed, and how the runs ended\n");
  for (FaultKind kind : allFaultKinds) {
    auto it = byFault.find(kindName(kind));
    if (it == byFault.end()) continue;
    std::printf("    %-22s %4u / %4u / %4u  ", it->first.c_str(), it->second.drawn, it->second.struck, it->second.failed);
    for (const auto& [status, count] : it->second.outcomes) std::printf(" %s: %u;", status.c_str(), count);
    std::printf("\n");
  }
  std::printf("  outcomes:");
  for (const auto& [status, count] : byStatus) std::printf(" %s: %u;", status.c_str(), count);
  std::printf("\n  failed seeds:");
  for (std::size_t i = 0; i < failedSeeds.size() && i < 40; ++i)
    std::printf(" %llu", static_cast<unsigned long long>(failedSeeds[i]));
  if (failedSeeds.size() > 40) std::printf(" ...");
  std::printf("%s\n", failedSeeds.empty() ? " none" : "");
  std::printf("chaos: %u passed, %u failed\n", options.runs - failures, failures);
  return failures == 0 ? 0 : 1;
}
