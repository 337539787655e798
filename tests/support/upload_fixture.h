#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>

#include "loopback/storage_server.h"
#include "loopback/temp_dir.h"
#include "support/run_tool.h"
#include "support/tool_system.h"

namespace lomars::testing {

inline const std::string usageLines =
    "Usage: lomars <flags> [arguments]\n"
    "-h, --help       Print this usage information.\n"
    "-v, --verbose    Show additional command output.\n"
    "    --version    Print the tool version.\n";

// A loopback storage service that demands a key (the JWT key `key`, and any more its options name), a folder of local files, and the built tool run in
// that folder against the service. Every run is checked for the one thing that must never happen
// whatever else goes wrong: the key showing up in the output.
class UploadFixture : public ::testing::Test {
 protected:
  static constexpr const char* key = "eyJhbGciOiJIUzI1NiJ9.eyJyb2xlIjoiYW5vbiJ9.c2VjcmV0LXNpZ25hdHVyZQ";

  explicit UploadFixture(ServerOptions options = {}) : server(withKey(std::move(options))) {}

  std::map<std::string, std::optional<std::string>> settingsFor(const std::string& baseUrl,
                                                                const std::string& caFile) const {
    return {{"SUPABASE_URL", baseUrl}, {"SUPABASE_ANON_KEY", key}, {"SSL_CERT_FILE", caFile}};
  }

  ToolResult run(const std::vector<std::string>& args,
                 std::map<std::string, std::optional<std::string>> env = {}) {
    auto settings = settingsFor(server.baseUrl(), server.caFile());
    for (auto& [name, value] : env) settings[name] = value;
    ToolResult r = runTool(args, settings, dir.path());
    EXPECT_EQ(r.out.find(key), std::string::npos) << "the key leaked to stdout";
    EXPECT_EQ(r.err.find(key), std::string::npos) << "the key leaked to stderr";
    return r;
  }

  // Runs the tool on `args` and calls `meanwhile` once the request for the first path has arrived:
  // the file is open by then and, with a slow reader for a server, most of it is still to be read.
  ToolResult runMeanwhile(const std::vector<std::string>& args, const std::function<void()>& meanwhile) {
    const std::size_t before = server.requests().size();
    auto running = std::async(std::launch::async, [&] { return run(args); });
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (server.requests().size() == before && std::chrono::steady_clock::now() < deadline &&
           running.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
    }
    EXPECT_GT(server.requests().size(), before) << "the request never arrived";
    meanwhile();
    return running.get();
  }

  std::string file(const std::string& name, const std::string& bytes) { return dir.write(name, bytes); }

  StorageServer server;
  TempDir dir;

 private:
  static ServerOptions withKey(ServerOptions options) {
    options.apiKeys.insert(options.apiKeys.begin(), key);
    return options;
  }
};

}  // namespace lomars::testing
