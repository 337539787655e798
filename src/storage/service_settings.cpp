#include "storage/service_settings.h"

#include <cstdlib>

#include "errors.h"

namespace lomars {

namespace {
std::string requiredVariable(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) throw SettingError(std::string(name) + " is not set");
  return value;
}
}  // namespace

ServiceSettings settingsFromEnvironment() {
  ServiceSettings settings;
  settings.baseUrl = requiredVariable("SUPABASE_URL");
  settings.apiKey = requiredVariable("SUPABASE_ANON_KEY");
  return settings;
}

}  // namespace lomars
