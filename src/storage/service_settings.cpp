#include "storage/service_settings.h"

#include <algorithm>

#include "errors.h"
#include "text/ascii.h"

namespace lomars {

KnownSecrets secretsOf(const ServiceSettings& settings) {
  const ProxySettings& proxies = settings.network.proxies;
  std::vector<std::string> keys;
  for (const KeySetting& key : settings.keys) keys.push_back(key.value);
  return secretsOfSettings({settings.baseUrl, proxies.http, proxies.https, proxies.all}, keys);
}

const std::string& checkSettings(const ServiceSettings& settings) {
  if (settings.baseUrl.empty()) throw SettingError("SUPABASE_URL is not set");
  const KeySetting& key = agreedKey(settings.keys);
  // The URL's text may be printed in an error, so a password must never be in it. With a JWT key the
  // Authorization header carries the key and libcurl would not send one; with a publishable or secret
  // key it would send it beside the key, to no purpose: either way it could only mislead. Any
  // "@" counts, not only one in a well-formed authority: a password holding "/" would otherwise slip
  // through and be printed with the malformed URL.
  if (settings.baseUrl.find('@') != std::string::npos)
    throw SettingError("SUPABASE_URL must not contain a user name or password");
  // Object names are appended to the URL's path: after a "?" or "#" they would land in the query or
  // fragment, and every file would go to one URL. The message names neither part, which may hold a
  // secret (a token in a query).
  if (settings.baseUrl.find_first_of("?#") != std::string::npos)
    throw SettingError("SUPABASE_URL must not contain a query or fragment (\"?\" or \"#\")");
  // The key goes into header lines as it is: a line break in it would add headers of its own or end
  // the request early. The message must not show the key.
  if (std::any_of(key.value.begin(), key.value.end(), isAsciiControl))
    throw SettingError(key.name + " contains a control character");
  return key.value;
}

}  // namespace lomars
