// Which certificate authorities the tool trusts: the system's store unless SSL_CERT_FILE or
// SSL_CERT_DIR names others, and then only those. The system's store is made observable by running
// the tool in a mount namespace of its own, where /etc/ssl/certs (libcurl's bundle and hashed
// directory alike) holds what the test puts there.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <filesystem>
#include <map>
#include <optional>

#include "loopback/certificate.h"
#include "loopback/storage_server.h"
#include "loopback/temp_dir.h"
#include "support/own_mounts_run.h"
#include "support/run_tool.h"
#include "support/tool_system.h"

namespace lomars {
namespace {

using testing::TempDir;

// Runs the built tool on `path` in `directory` with /etc/ssl/certs replaced by `systemStore`; nullopt
// when this process may not make a mount namespace.
std::optional<testing::OwnMountsRun> runWithSystemStore(const std::string& systemStore, const std::string& directory,
                                                        const std::string& path,
                                                        const std::map<std::string, std::string>& settings) {
  return testing::runInOwnMounts(directory, path, settings, [&] {
    return mount(systemStore.c_str(), "/etc/ssl/certs", nullptr, MS_BIND, nullptr) == 0;
  });
}

TEST(Trust, NamedAuthoritiesReplaceTheSystemStore) {
  if (testing::toolIsWindows())
    GTEST_SKIP() << "the Windows tool's system store is Windows' own, not /etc/ssl/certs (and wine's trusts "
                    "any authority)";
  testing::StorageServer server;
  // Only for a certificate that doesn't fit the server, under another name: OpenSSL looks issuers up
  // by name, and a namesake would hide the server's own CA.
  testing::ServerOptions strangerOptions;
  strangerOptions.hosts = {"localhost"};
  testing::StorageServer stranger(strangerOptions);
  TempDir dir;
  // The "system" trusts the server, both in its bundle and in its hashed directory.
  std::string system = dir.path() + "/system";
  testing::addHashedCertificate(system, server.caFile());
  std::filesystem::copy_file(server.caFile(), system + "/ca-certificates.crt");
  std::string serverDir = dir.path() + "/server-ca", strangerDir = dir.path() + "/stranger-ca";
  testing::addHashedCertificate(serverDir, server.caFile());
  testing::addHashedCertificate(strangerDir, stranger.caFile());

  struct Case {
    std::string name;
    std::map<std::string, std::string> trust;
    bool trusted;
  };
  int i = 0;
  for (const Case& c : std::vector<Case>{
           {"the system's store", {}, true},
           {"a file alone", {{"SSL_CERT_FILE", stranger.caFile()}}, false},
           {"a directory alone", {{"SSL_CERT_DIR", strangerDir}}, false},
           {"a directory that holds the CA", {{"SSL_CERT_DIR", serverDir}}, true},
           {"a file that holds the CA", {{"SSL_CERT_FILE", server.caFile()}}, true},
           {"both, the directory holding the CA", {{"SSL_CERT_FILE", stranger.caFile()}, {"SSL_CERT_DIR", serverDir}}, true},
           {"both, the file holding the CA", {{"SSL_CERT_FILE", server.caFile()}, {"SSL_CERT_DIR", strangerDir}}, true}}) {
    std::string path = "f" + std::to_string(i++) + ".txt";
    dir.write(path, c.name);
    auto settings = c.trust;
    settings["SUPABASE_URL"] = server.baseUrl();
    settings["SUPABASE_ANON_KEY"] = "key";
    std::optional<testing::OwnMountsRun> run = runWithSystemStore(system, dir.path(), path, settings);
    if (!run) GTEST_SKIP() << "no private mount namespace here (needs root)";
    EXPECT_EQ(run->status, c.trusted ? 0 : 2) << c.name << "\n" << run->output;
    EXPECT_EQ(server.object(path).has_value(), c.trusted) << c.name;
    if (!c.trusted) {
      EXPECT_NE(run->output.find("certificate"), std::string::npos) << c.name << "\n" << run->output;
    }
  }
}

// An address in the URL is checked against the certificate's IP address entries, as a name is against
// its DNS names: never skipped, and never satisfied by a DNS name. (Schannel's libcurl, on Windows,
// once matched DNS names alone, and so refused every address.)
TEST(Trust, AnAddressIsCheckedAgainstTheCertificatesAddresses) {
  struct Case {
    std::vector<std::string> hosts;  // the certificate's names, each an IP address or DNS entry
    bool trusted;
  } cases[] = {{{"127.0.0.1"}, true},
               {{"localhost", "127.0.0.1"}, true},
               {{"localhost"}, false},
               {{"127.0.0.2", "localhost"}, false},
               {{"::1"}, false}};
  TempDir dir;
  dir.write("a.txt", "a");
  for (const Case& c : cases) {
    testing::ServerOptions options;
    options.hosts = c.hosts;
    options.urlHost = "127.0.0.1";
    testing::StorageServer server(options);
    std::string names = ::testing::PrintToString(c.hosts);
    auto r = testing::runTool({"a.txt"},
                              {{"SUPABASE_URL", server.baseUrl()}, {"SUPABASE_ANON_KEY", "key"},
                               {"SSL_CERT_FILE", server.caFile()}},
                              dir.path());
    EXPECT_EQ(r.status, c.trusted ? 0 : 2) << names << "\n" << r.out << r.err;
    EXPECT_EQ(server.object("a.txt").has_value(), c.trusted) << names;
    if (!c.trusted) {
      EXPECT_TRUE(server.requests().empty()) << names << ": nothing may reach a server not proven to be it";
      EXPECT_NE(r.err.find("match"), std::string::npos) << names << "\n" << r.err;
    }
  }
}

}  // namespace
}  // namespace lomars
