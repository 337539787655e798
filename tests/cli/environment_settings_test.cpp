#include "cli/environment_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace lomars {
namespace {

// The variables a run reads and those in `values`, set as given (the others unset) for as long as the
// value lives, then put back as they were.
class Environment {
 public:
  explicit Environment(const std::map<std::string, std::string>& values) {
    names_.assign(kSettingVariables.begin(), kSettingVariables.end());
    for (const auto& entry : values) names_.push_back(entry.first);
    for (const std::string& name : names_) {
      if (const char* before = std::getenv(name.c_str())) before_[name] = before;
      unsetenv(name.c_str());
    }
    for (const auto& [name, value] : values) setenv(name.c_str(), value.c_str(), 1);
  }
  ~Environment() {
    for (const std::string& name : names_) {
      auto before = before_.find(name);
      if (before == before_.end())
        unsetenv(name.c_str());
      else
        setenv(name.c_str(), before->second.c_str(), 1);
    }
  }
  Environment(const Environment&) = delete;
  Environment& operator=(const Environment&) = delete;

 private:
  std::vector<std::string> names_;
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
  ASSERT_EQ(settings.keys.size(), 1u);
  EXPECT_EQ(settings.keys[0].name, "SUPABASE_ANON_KEY");
  EXPECT_EQ(settings.keys[0].value, "key");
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

// Each of the key's variables is read, in the order messages name them; whether they agree is for the
// check before a request to say.
TEST(EnvironmentSettings, EveryKeyVariableIsReadAndTheUnsetOnesLeftOut) {
  Environment environment({{"SUPABASE_SECRET_KEY", "sb_secret_s"}, {"SUPABASE_ANON_KEY", "jwt"},
                           {"SUPABASE_PUBLISHABLE_KEY", ""}});
  ServiceSettings settings = settingsFromEnvironment();
  ASSERT_EQ(settings.keys.size(), 2u);
  EXPECT_EQ(settings.keys[0].name, "SUPABASE_ANON_KEY");
  EXPECT_EQ(settings.keys[0].value, "jwt");
  EXPECT_EQ(settings.keys[1].name, "SUPABASE_SECRET_KEY");
  EXPECT_EQ(settings.keys[1].value, "sb_secret_s");
}

// A value read from a file (a Kubernetes Secret made with --from-file, a .env with CR LF lines) ends
// in a line break that is no part of a URL, key or host list; a file name may end in one.
TEST(EnvironmentSettings, TextSettingsLoseTheLineBreaksThatEndThemAndPathsKeepThem) {
  Environment environment({{"SUPABASE_URL", "https://abc.supabase.co\r\n"},
                           {"SUPABASE_PUBLISHABLE_KEY", "sb_publishable_k\n\n"},
                           {"SUPABASE_ANON_KEY", "\n"},
                           {"http_proxy", "http://h\r"},
                           {"https_proxy", "\r\n"},
                           {"HTTPS_PROXY", "http://S\n"},
                           {"no_proxy", "localhost\n"},
                           {"SSL_CERT_FILE", "/ca.pem\n"},
                           {"SSL_CERT_DIR", "/certs\r\n"}});
  ServiceSettings settings = settingsFromEnvironment();
  EXPECT_EQ(settings.baseUrl, "https://abc.supabase.co");
  ASSERT_EQ(settings.keys.size(), 1u) << "a key of line breaks alone is no key";
  EXPECT_EQ(settings.keys[0].name, "SUPABASE_PUBLISHABLE_KEY");
  EXPECT_EQ(settings.keys[0].value, "sb_publishable_k");
  EXPECT_EQ(settings.network.proxies.http, "http://h");
  EXPECT_EQ(settings.network.proxies.https, "http://S");
  EXPECT_EQ(settings.network.proxies.noProxy, "localhost");
  EXPECT_EQ(settings.network.caFile, "/ca.pem\n");
  EXPECT_EQ(settings.network.caDirectory, "/certs\r\n");
}

}  // namespace
}  // namespace lomars
