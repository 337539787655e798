#include "storage/transport/ca_bundle.h"

#include <gtest/gtest.h>

#include <set>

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

}  // namespace
}  // namespace lomars
