#pragma once

#include "storage/service_settings.h"

namespace lomars {

// The run's settings from the environment, read once as the run starts: SUPABASE_URL,
// SUPABASE_ANON_KEY, the proxy variables (http_proxy; https_proxy, else HTTPS_PROXY; all_proxy, else
// ALL_PROXY; no_proxy, else NO_PROXY) and SSL_CERT_FILE and SSL_CERT_DIR. An unset or empty variable
// reads as empty, as libcurl reads an empty one as unset. Reading is not checking: a missing or
// unusable setting is reported when a request is about to be built. Never fails.
ServiceSettings settingsFromEnvironment();

}  // namespace lomars
