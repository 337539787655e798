#include "cli/environment_settings.h"

#include <initializer_list>
#include <string>

#include "platform/environment.h"

namespace lomars {

namespace {

// The first of `names` that is set to something.
std::string firstSet(std::initializer_list<const char*> names) {
  for (const char* name : names) {
    std::string value = platform::environmentVariable(name).value_or("");
    if (!value.empty()) return value;
  }
  return {};
}

}  // namespace

ServiceSettings settingsFromEnvironment() {
  ServiceSettings settings;
  settings.baseUrl = firstSet({"SUPABASE_URL"});
  settings.apiKey = firstSet({"SUPABASE_ANON_KEY"});
  ProxySettings& proxies = settings.network.proxies;
  proxies.http = firstSet({"http_proxy"});
  proxies.https = firstSet({"https_proxy", "HTTPS_PROXY"});
  proxies.all = firstSet({"all_proxy", "ALL_PROXY"});
  proxies.noProxy = firstSet({"no_proxy", "NO_PROXY"});
  settings.network.caFile = firstSet({"SSL_CERT_FILE"});
  settings.network.caDirectory = firstSet({"SSL_CERT_DIR"});
  return settings;
}

}  // namespace lomars
