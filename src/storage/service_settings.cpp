#include "storage/service_settings.h"

#include <cstdlib>

#include "errors.h"

namespace lomars {

namespace {
std::string variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}
}  // namespace

ServiceSettings settingsFromEnvironment() {
  return ServiceSettings{variable("SUPABASE_URL"), variable("SUPABASE_ANON_KEY")};
}

void checkSettings(const ServiceSettings& settings) {
  if (settings.baseUrl.empty()) throw SettingError("SUPABASE_URL is not set");
  if (settings.apiKey.empty()) throw SettingError("SUPABASE_ANON_KEY is not set");
}

}  // namespace lomars
