#include "http/trust.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <set>
#include <string>

#include "cli/environment_settings.h"
#include "errors.h"
#include "http/http_client.h"
#include "support/raw_server.h"

namespace lomars {
namespace {

TEST(CaBundle, EachDistributionsBundleIsFoundInItsUsualPlace) {
  struct Case {
    const char* distribution;
    std::set<std::string> files;
    std::optional<std::string> found;
  };
  for (const Case& c : std::vector<Case>{
           {"Debian, Ubuntu", {"/etc/ssl/certs/ca-certificates.crt"}, "/etc/ssl/certs/ca-certificates.crt"},
           {"Fedora", {"/etc/pki/tls/certs/ca-bundle.crt"}, "/etc/pki/tls/certs/ca-bundle.crt"},
           {"RHEL, CentOS",
            {"/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem"},
            "/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem"},
           {"openSUSE", {"/etc/ssl/ca-bundle.pem"}, "/etc/ssl/ca-bundle.pem"},
           {"Alpine", {"/etc/ssl/cert.pem"}, "/etc/ssl/cert.pem"},
           {"Arch", {"/etc/ca-certificates/extracted/tls-ca-bundle.pem"},
            "/etc/ca-certificates/extracted/tls-ca-bundle.pem"},
           // A system with more than one: the most common place wins.
           {"several",
            {"/etc/ssl/cert.pem", "/etc/pki/tls/certs/ca-bundle.crt", "/etc/ssl/certs/ca-certificates.crt"},
            "/etc/ssl/certs/ca-certificates.crt"},
           {"none", {}, std::nullopt},
           {"only elsewhere", {"/usr/share/ca-certificates/mozilla.crt", "/etc/ssl/certs"}, std::nullopt}}) {
    auto isFile = [&](const std::string& path) { return c.files.count(path) > 0; };
    EXPECT_EQ(firstCaBundle(caBundlePlaces(), isFile), c.found) << c.distribution;
  }
}

TEST(CaBundle, MissingBundleIsOneLineNamingEveryPlaceAndTheRemedy) {
  std::string message = missingCaBundleMessage(caBundlePlaces());
  EXPECT_EQ(message.find('\n'), std::string::npos) << message;
  for (const char* place : caBundlePlaces()) EXPECT_NE(message.find(place), std::string::npos) << place;
  EXPECT_NE(message.find("SSL_CERT_FILE"), std::string::npos) << message;
}

// An environment variable set to a value for as long as the guard lives, then put back as it was.
class EnvironmentValue {
 public:
  EnvironmentValue(const char* name, const std::string& value) : name_(name) {
    if (const char* before = std::getenv(name)) before_ = before;
    set(value);
  }
  ~EnvironmentValue() {
    if (before_)
      setenv(name_, before_->c_str(), 1);
    else
      unsetenv(name_);
  }
  EnvironmentValue(const EnvironmentValue&) = delete;
  EnvironmentValue& operator=(const EnvironmentValue&) = delete;
  void set(const std::string& value) { setenv(name_, value.c_str(), 1); }

 private:
  const char* name_;
  std::optional<std::string> before_;
};

// The trust is read from the environment once, as the run starts: a later request, on a new connection
// with a new certificate check, is checked against the same authorities.
TEST(RunTrust, IsDecidedOnceForTheWholeRun) {
  testing::RawServer server(testing::RawReply{testing::RawReply::Mode::SendThenClose,
                                              "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}"});
  EnvironmentValue noDirectory("SSL_CERT_DIR", "");
  EnvironmentValue file("SSL_CERT_FILE", server.caFile());
  HttpRequest request;
  request.method = "GET";
  request.url = server.baseUrl() + "/a";

  HttpClient run(settingsFromEnvironment().network);
  EXPECT_EQ(run.send(request).status, 200);
  file.set(server.caFile() + ".missing");
  EXPECT_EQ(run.send(request).status, 200);
  EXPECT_EQ(server.connections(), 2);

  // The changed setting is not ignored as such: another run goes by it, and fails.
  HttpClient nextRun(settingsFromEnvironment().network);
  EXPECT_THROW(nextRun.send(request), TransportError);
}

}  // namespace
}  // namespace lomars
