// The command-line paths of the built tool: help, version, malformed command lines, settings, and a
// normal run that uploads nothing.
#include <gtest/gtest.h>

#include "loopback/storage_server.h"
#include "loopback/temp_dir.h"
#include "support/run_tool.h"

namespace lomars {
namespace {

using testing::runTool;

const std::string usage =
    "Usage: lomars <flags> [arguments]\n"
    "-h, --help       Print this usage information.\n"
    "-v, --verbose    Show additional command output.\n"
    "    --version    Print the tool version.\n";

// Settings that would do for a normal run; the runs here never reach the network.
const std::map<std::string, std::optional<std::string>> settings = {
    {"SUPABASE_URL", "https://127.0.0.1:9"}, {"SUPABASE_ANON_KEY", "not-a-real-key"}};

TEST(CommandLine, HelpPrintsTheUsageOnlyAndNeedsNoSettings) {
  for (auto args : std::vector<std::vector<std::string>>{
           {"-h"}, {"--help"}, {"-hv"}, {"-vh"}, {"--version", "--help"}, {"a.txt", "-h"}}) {
    auto r = runTool(args);
    EXPECT_EQ(r.out, usage) << args[0];
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
}

TEST(CommandLine, VersionPrintsOneLine) {
  for (auto args : std::vector<std::vector<std::string>>{{"--version"}, {"--version", "a.txt"}}) {
    auto r = runTool(args);
    EXPECT_EQ(r.out, "lomars version: 0.0.1\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
}

TEST(CommandLine, MalformedCommandLinePrintsMessageUsageAndDone) {
  auto r = runTool({"-x", "a.txt"});
  EXPECT_EQ(r.out, "Could not find an option or flag \"-x\".\n\n" + usage + "Done\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 64);

  r = runTool({"-h", "--bogus"}, settings);
  EXPECT_EQ(r.out, "Could not find an option named \"bogus\".\n\n" + usage + "Done\n");
  EXPECT_EQ(r.status, 64);
}

TEST(CommandLine, NormalRunWithoutPathsListsArgumentsWithOrWithoutSettings) {
  // Nothing is sent, so nothing needs the settings: the output is the same either way.
  for (const auto& env : {settings, std::map<std::string, std::optional<std::string>>{}}) {
    auto r = runTool({"-v"}, env);
    EXPECT_EQ(r.out, "Positional arguments: []\n[VERBOSE] All arguments: [-v]\nDone\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);

    r = runTool({}, env);
    EXPECT_EQ(r.out, "Positional arguments: []\nDone\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);

    r = runTool({"-v", "-v", "--verbose"}, env);
    EXPECT_EQ(r.out, "Positional arguments: []\n[VERBOSE] All arguments: [-v, -v, --verbose]\nDone\n");
  }
}

// A missing setting is reported when the first request is about to be built: after the path's line
// and the local checks, so a file problem is still reported as such, and before anything is sent.
TEST(CommandLine, MissingSettingStopsTheRunWhenARequestIsDue) {
  testing::StorageServer server;
  testing::TempDir dir;
  dir.write("present.txt", "p");
  dir.write("later.txt", "l");
  struct Case {
    std::map<std::string, std::optional<std::string>> env;
    std::string err;
  };
  const std::string noKey =
      "lomars: no key is set (SUPABASE_ANON_KEY, SUPABASE_PUBLISHABLE_KEY or SUPABASE_SECRET_KEY)\n";
  for (const Case& c : std::vector<Case>{
           {{}, "lomars: SUPABASE_URL is not set\n"},
           {{{"SUPABASE_URL", ""}, {"SUPABASE_ANON_KEY", "k"}}, "lomars: SUPABASE_URL is not set\n"},
           {{{"SUPABASE_URL", server.baseUrl()}}, noKey},
           {{{"SUPABASE_URL", server.baseUrl()}, {"SUPABASE_ANON_KEY", ""}, {"SUPABASE_SECRET_KEY", "\r\n"}}, noKey}}) {
    auto env = c.env;
    env["SSL_CERT_FILE"] = server.caFile();
    auto r = runTool({"present.txt", "later.txt"}, env, dir.path());
    EXPECT_EQ(r.out, "Uploading present.txt\n");
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, 2);

    r = runTool({"missing.txt", "later.txt"}, env, dir.path());
    EXPECT_EQ(r.out, "Uploading missing.txt\n");
    EXPECT_EQ(r.err, "lomars: cannot read missing.txt: No such file or directory\n");
    EXPECT_EQ(r.status, 2);

    // A path refused locally goes first too, and the run goes on to the next path.
    r = runTool({"../up.txt", "present.txt"}, env, dir.path());
    EXPECT_EQ(r.out, "Uploading ../up.txt\nRefusing ../up.txt: its \"..\" segments climb out of the bucket\n"
                     "Uploading present.txt\n");
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, 2);
  }
  EXPECT_EQ(server.connections(), 0) << "nothing may be sent without both settings";
}

TEST(CommandLine, WriteFailureOnStdoutIsNotSuccess) {
  // /dev/full accepts the open and fails every write.
  FILE* full = std::fopen("/dev/full", "w");
  if (!full) GTEST_SKIP() << "no /dev/full";
  std::fclose(full);
  int status = std::system((testing::toolPath() + " --version > /dev/full 2>/dev/null").c_str());
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
}

}  // namespace
}  // namespace lomars
