#pragma once

#include <array>

#include "storage/service_settings.h"

namespace lomars {

// Every environment variable the tool reads, and nothing else reads one: SUPABASE_URL, the key's
// (kKeySettingNames), the proxy variables (http_proxy; https_proxy, else HTTPS_PROXY; all_proxy, else
// ALL_PROXY; no_proxy, else NO_PROXY) and SSL_CERT_FILE and SSL_CERT_DIR. What runs the tool in a
// known environment (the tests) clears these.
inline constexpr std::array<const char*, 13> kSettingVariables = {
    "SUPABASE_URL", kKeySettingNames[0], kKeySettingNames[1], kKeySettingNames[2], "http_proxy", "https_proxy",
    "HTTPS_PROXY",  "all_proxy",         "ALL_PROXY",         "no_proxy",          "NO_PROXY",   "SSL_CERT_FILE",
    "SSL_CERT_DIR"};

// The run's settings from the environment, read once as the run starts. An unset or empty variable
// reads as empty, as libcurl reads an empty one as unset. The line breaks that end a value read from
// a file (a Secret made from a file, a .env with CR LF lines) are not part of the value: a URL, key or
// proxy never ends in one. Reading is not checking: a missing or unusable setting is reported when a
// request is about to be built. Never fails.
ServiceSettings settingsFromEnvironment();

}  // namespace lomars
