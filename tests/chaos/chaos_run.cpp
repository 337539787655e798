#include "chaos/chaos_run.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "chaos/fault_proxy.h"
#include "chaos/oracle.h"
#include "loopback/object_route.h"
#include "loopback/storage_server.h"
#include "loopback/temp_dir.h"
#include "support/shared_mapping.h"

namespace lomars::chaos {
namespace {

const std::string kKey = "eyJhbGciOiJIUzI1NiJ9.eyJyb2xlIjoiYW5vbiJ9.Y2hhb3Mtc2VjcmV0LXNpZ25hdHVyZQ";

// Changes the file in place, on the proxy's thread while the tool is sending it: written over with
// pwrite and cut with ftruncate, never replaced, so the tool's open descriptor sees the change.
void changeFile(const std::string& file, FaultKind kind, const std::string& before, const std::string& after,
                std::vector<std::string>& troubles) {
  int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
  bool ok = fd >= 0;
  if (ok && kind == FaultKind::FileTruncated) ok = ::ftruncate(fd, static_cast<off_t>(after.size())) == 0;
  std::size_t from = kind == FaultKind::FileGrown ? before.size() : 0;
  if (ok && kind != FaultKind::FileTruncated) {
    for (std::size_t at = from; ok && at < after.size();) {
      ssize_t n = ::pwrite(fd, after.data() + at, after.size() - at, static_cast<off_t>(at));
      ok = n > 0;
      if (ok) at += static_cast<std::size_t>(n);
    }
  }
  if (fd >= 0) ::close(fd);
  if (!ok) troubles.push_back("cannot change " + file);
}

}  // namespace

RunReport runOnce(std::uint64_t seed, const RunSetup& setup) {
  RunPlan plan = drawPlan(seed, setup.plan);
  std::vector<std::string> paths = pathsOf(plan);
  RunReport report;
  report.seed = seed;
  report.fault = plan.fault;
  report.faultText = describe(plan.fault, paths);

  testing::TempDir work;
  for (const auto& file : plan.files) work.write(file.path, file.bytes);

  testing::ServerOptions options;
  options.tls = false;   // the proxy speaks TLS to the tool
  options.apiKeys = {kKey};
  testing::StorageServer server(options);
  for (const auto& file : plan.files)
    if (file.existing) server.putObject(file.path, *file.existing);

  const bool changes = changesTheFile(plan.fault.kind);
  const PlannedFile& target = plan.files[plan.fault.file];
  std::string targetFile = work.path() + "/" + target.path;
  std::vector<std::string> hookTroubles;
  std::vector<ProxiedRequest> requests;
  std::optional<testing::SharedMapping> mapped;
  if (plan.fault.kind == FaultKind::FileMappedRewritten) {
    try {
      mapped.emplace(targetFile);
    } catch (const std::runtime_error& e) {
      hookTroubles.push_back(e.what());
    }
  }
  {
    FaultProxy proxy(setup.certificate, server.port(), plan.fault, target.path, [&] {
      if (mapped)
        std::memcpy(mapped->bytes(), plan.changedBytes.data(), std::min(plan.changedBytes.size(), mapped->size()));
      else if (changes)
        changeFile(targetFile, plan.fault.kind, target.bytes, plan.changedBytes, hookTroubles);
    });
    std::map<std::string, std::string> environment{
        {"SUPABASE_URL", "https://127.0.0.1:" + std::to_string(proxy.port())},
        {"SUPABASE_ANON_KEY", kKey},
        {"SSL_CERT_FILE", setup.certificate.certFile},
    };
    report.tool = runToolMeasured(paths, environment, work.path(), setup.toolLimit);
    // The proxy's destructor ends its connections; read what it saw only after.
    report.fired = proxy.fired();
    requests = proxy.requests();
    report.troubles = proxy.troubles();
  }
  report.troubles.insert(report.troubles.end(), hookTroubles.begin(), hookTroubles.end());

  std::vector<PathTruth> truths;
  for (const auto& file : plan.files) {
    PathTruth truth{file.path, {file.bytes}};
    if (changes && report.fired && &file == &target) truth.accepted.push_back(plan.changedBytes);
    truths.push_back(std::move(truth));
  }
  Evidence evidence;
  evidence.run = report.tool;
  evidence.stored = [&](const std::string& name) { return server.object(name); };
  evidence.closedKeptAliveOnly =
      plan.fault.kind == FaultKind::CloseIdle || plan.fault.kind == FaultKind::CloseAfterNextHead;
  evidence.sentWhole = [&](const std::string& name) {
    const ProxiedRequest* last = nullptr;
    for (const auto& request : requests) {
      auto route = testing::loopback::parseObjectRoute(request.target);
      if (route && route->name == name) last = &request;
    }
    return last != nullptr && last->wholeBeforeAnswer;
  };
  report.violations = check(truths, evidence, Limits{kKey, setup.maxRssKiB});
  return report;
}

}  // namespace lomars::chaos
