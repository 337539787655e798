#pragma once

#include <string>
#include <vector>

#include "http/network_settings.h"
#include "storage/api_key.h"
#include "text/known_secrets.h"

namespace lomars {

// What names the project and authorises the tool, and the network it is reached through: the whole of
// a run's settings, read once when the run starts and handed down to what uses each part. The key is
// a secret: it is only ever copied into request headers, never printed, logged or put into an error.
//
// An empty text (for the key, no key setting) means the setting is missing. That is not an error by
// itself: a run that sends nothing needs neither setting, so a missing one is reported only when a
// request is about to be built (checkSettings).
struct ServiceSettings {
  std::string baseUrl;  // e.g. https://abcd.supabase.co; paths are appended to it as text
  std::vector<KeySetting> keys;  // each variable that holds the key, in kKeySettingNames' order
  NetworkSettings network;  // proxies and trusted authorities; none set: empty
};

// What no message may show: the user names and passwords of the base URL and of the proxies, and
// every key setting's value (see secretsOfSettings).
KnownSecrets secretsOf(const ServiceSettings& settings);

// Throws SettingError naming the variable when a setting is missing or unusable: a base URL with a
// user name or password (any "@"), key settings that disagree (agreedKey), a key with a control
// character (0x00-0x1F, 0x7F). Called before every request, so that nothing unchecked reaches a
// request. Returns the key the request carries.
const std::string& checkSettings(const ServiceSettings& settings);

}  // namespace lomars
