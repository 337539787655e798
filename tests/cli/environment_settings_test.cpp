#include "cli/environment_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace lomars {
namespace {

// The variables a run reads, set as given (the others unset) for as long as the value lives, then
// put back as they were.
class Environment {
 public:
  explicit Environment(const std::map<std::string, std::string>& values) {
    for (const char* name : kNames) {
      if (const char* before = std::getenv(name)) before_[name] = before;
      unsetenv(name);
    }
    for (const auto& [name, value] : values) setenv(name.c_str(), value.c_str(), 1);
  }
  ~Environment() {
    for (const char* name : kNames) {
      auto before = before_.find(name);
      if (before == before_.end())
        unsetenv(name);
      else
        setenv(name, before->second.c_str(), 1);
    }
  }
  Environment(const Environment&) = delete;
  Environment& operator=(const Environment&) = delete;

 private:
  static constexpr const char* kNames[] = {
      "SUPABASE_URL", "SUPABASE_ANON_KEY", "http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
      "ALL_PROXY",    "no_proxy",          "NO_PROXY",   "SSL_CERT_FILE", "SSL_CERT_DIR"};
  std::map<std::string, std::string> before_;
};

TEST(EnvironmentSettings, EachSettingFromItsVariableTheLowerCaseOneFirst) {
  Environment environment({{"SUPABASE_URL", "https://abc.supabase.co"},
                           {"SUPABASE_ANON_KEY", "key"},
                           {"http_proxy", "http://h"},
                           {"https_proxy", "http://s"},
                           {"HTTPS_PROXY", "http://S"},
                           {"ALL_PROXY", "http://A"},
                           {"NO_PROXY", "localhost"},
                           {"SSL_CERT_FILE", "/ca.pem"},
                           {"SSL_CERT_DIR", "/certs"}});
  ServiceSettings settings = settingsFromEnvironment();
  EXPECT_EQ(settings.baseUrl, "https://abc.supabase.co");
  EXPECT_EQ(settings.apiKey, "key");
  EXPECT_EQ(settings.network.proxies.http, "http://h");
  EXPECT_EQ(settings.network.proxies.https, "http://s");
  EXPECT_EQ(settings.network.proxies.all, "http://A");
  EXPECT_EQ(settings.network.proxies.noProxy, "localhost");
  EXPECT_EQ(settings.network.caFile, "/ca.pem");
  EXPECT_EQ(settings.network.caDirectory, "/certs");
}

// HTTP_PROXY is never read: a CGI program's caller sets it from a request's "Proxy:" header. An empty
// variable is no setting, so the next one in line is read, as libcurl reads them.
TEST(EnvironmentSettings, HttpProxyInUpperCaseIsNotReadAndAnEmptyVariableIsUnset) {
  Environment environment(
      {{"HTTP_PROXY", "http://injected"}, {"https_proxy", ""}, {"HTTPS_PROXY", "http://S"}, {"no_proxy", ""},
       {"NO_PROXY", "*"}, {"SUPABASE_URL", ""}});
  ServiceSettings settings = settingsFromEnvironment();
  EXPECT_EQ(settings.network.proxies.http, "");
  EXPECT_EQ(settings.network.proxies.https, "http://S");
  EXPECT_EQ(settings.network.proxies.noProxy, "*");
  EXPECT_EQ(settings.baseUrl, "");
}

}  // namespace
}  // namespace lomars
