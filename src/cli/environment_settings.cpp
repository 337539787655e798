#include "cli/environment_settings.h"

#include <initializer_list>
#include <string>

#include "platform/environment.h"

namespace lomars {

namespace {

// What a setting is: text (a URL, a key, a list of hosts) never ends in a line break, so the ones that
// end a value read from a file are dropped; a file name may end in one, and is kept as it is.
enum class Kind { text, path };

// The first of `names` that is set to something.
std::string firstSet(std::initializer_list<const char*> names, Kind kind = Kind::text) {
  for (const char* name : names) {
    std::string value = platform::environmentVariable(name).value_or("");
    if (kind == Kind::text)
      while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) value.pop_back();
    if (!value.empty()) return value;
  }
  return {};
}

}  // namespace

ServiceSettings settingsFromEnvironment() {
  ServiceSettings settings;
  settings.baseUrl = firstSet({"SUPABASE_URL"});
  for (const char* name : kKeySettingNames)
    if (std::string key = firstSet({name}); !key.empty()) settings.keys.push_back({name, std::move(key)});
  ProxySettings& proxies = settings.network.proxies;
  proxies.http = firstSet({"http_proxy"});
  proxies.https = firstSet({"https_proxy", "HTTPS_PROXY"});
  proxies.all = firstSet({"all_proxy", "ALL_PROXY"});
  proxies.noProxy = firstSet({"no_proxy", "NO_PROXY"});
  settings.network.caFile = firstSet({"SSL_CERT_FILE"}, Kind::path);
  settings.network.caDirectory = firstSet({"SSL_CERT_DIR"}, Kind::path);
  return settings;
}

}  // namespace lomars
