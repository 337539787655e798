// Where the portable tool, whose libcurl knows no certificate location of its own, finds the system's
// certificate authorities when neither SSL_CERT_FILE nor SSL_CERT_DIR is set. Each run sees, in a
// mount namespace of its own, an empty /etc with the server's CA as the one bundle, in one
// distribution's usual place at a time.
#include <elf.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

#include "loopback/storage_server.h"
#include "loopback/temp_dir.h"
#include "http/trust.h"
#include "support/own_mounts_run.h"
#include "support/run_tool.h"
#include "support/tool_system.h"

namespace lomars {
namespace {

using testing::TempDir;

// Whether `program` names an ELF interpreter, as every dynamically linked program does; the portable
// build is static and has none.
bool isDynamic(const std::string& program) {
  std::ifstream file(program, std::ios::binary);
  Elf64_Ehdr header{};
  if (!file.read(reinterpret_cast<char*>(&header), sizeof header)) return true;
  for (int i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr segment{};
    file.seekg(static_cast<std::streamoff>(header.e_phoff + i * sizeof segment));
    if (!file.read(reinterpret_cast<char*>(&segment), sizeof segment)) return true;
    if (segment.p_type == PT_INTERP) return true;
  }
  return false;
}

// Runs the tool on `path` in `directory` with a fresh, empty /etc holding `bundle` at `place` alone
// (nothing at all when `place` is empty); nullopt when this process may not make a mount namespace.
std::optional<testing::OwnMountsRun> runWithBundleAt(const std::string& place, const std::string& bundle,
                                                     const std::string& directory, const std::string& path,
                                                     const std::string& baseUrl) {
  std::vector<std::string> folders;  // those to make under the fresh /etc, outermost first
  for (std::filesystem::path p = std::filesystem::path(place).parent_path(); p.string().size() > 4;
       p = p.parent_path())
    folders.insert(folders.begin(), p.string());
  std::map<std::string, std::string> settings{{"SUPABASE_URL", baseUrl}, {"SUPABASE_ANON_KEY", "key"}};
  return testing::runInOwnMounts(directory, path, settings, [&] {
    if (mount("tmpfs", "/etc", "tmpfs", 0, "mode=755") != 0) return false;
    for (const std::string& folder : folders)
      if (mkdir(folder.c_str(), 0755) != 0) return false;
    if (place.empty()) return true;
    int made = open(place.c_str(), O_WRONLY | O_CREAT, 0644);
    return made >= 0 && close(made) == 0 &&
           mount(bundle.c_str(), place.c_str(), nullptr, MS_BIND, nullptr) == 0;
  });
}

TEST(CaBundlePlaces, PortableToolFindsTheBundleInEachDistributionsPlace) {
  if (testing::toolIsWindows()) GTEST_SKIP() << "Windows has no CA bundle places: Schannel trusts Windows' store";
  if (isDynamic(testing::toolBinary()))
    GTEST_SKIP() << "the tool under test is dynamically linked: its libcurl has a certificate location";
  testing::StorageServer server;
  TempDir dir;
  int i = 0;
  for (const char* place : caBundlePlaces()) {
    std::string path = std::to_string(i++) + ".txt";
    dir.write(path, place);
    std::optional<testing::OwnMountsRun> run = runWithBundleAt(place, server.caFile(), dir.path(), path, server.baseUrl());
    if (!run) GTEST_SKIP() << "no private mount namespace here (needs root)";
    EXPECT_EQ(run->status, 0) << place << "\n" << run->output;
    EXPECT_EQ(server.object(path), std::optional<std::string>(place));
  }
}

TEST(CaBundlePlaces, PortableToolWithoutAnyBundleStopsNamingThePlacesAndTheRemedy) {
  if (testing::toolIsWindows()) GTEST_SKIP() << "Windows has no CA bundle places: Schannel trusts Windows' store";
  if (isDynamic(testing::toolBinary()))
    GTEST_SKIP() << "the tool under test is dynamically linked: its libcurl has a certificate location";
  testing::StorageServer server;
  TempDir dir;
  dir.write("a.txt", "a");
  std::optional<testing::OwnMountsRun> run = runWithBundleAt("", "", dir.path(), "a.txt", server.baseUrl());
  if (!run) GTEST_SKIP() << "no private mount namespace here (needs root)";
  EXPECT_EQ(run->status, 2) << run->output;
  EXPECT_NE(run->output.find(missingCaBundleMessage(caBundlePlaces())), std::string::npos) << run->output;
  EXPECT_FALSE(server.object("a.txt").has_value());
}

}  // namespace
}  // namespace lomars
