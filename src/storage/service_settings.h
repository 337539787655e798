#pragma once

#include <string>

namespace lomars {

// What names the project and authorises the tool. The key is a secret: it is only ever copied into
// request headers, never printed, logged or put into an error.
struct ServiceSettings {
  std::string baseUrl;  // e.g. https://abcd.supabase.co; paths are appended to it as text
  std::string apiKey;
};

// Reads SUPABASE_URL and SUPABASE_ANON_KEY. Throws SettingError naming the variable when one is
// missing or empty.
ServiceSettings settingsFromEnvironment();

}  // namespace lomars
