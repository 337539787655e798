#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace lomars {

// The project's key: the settings that may hold it, the one key a run uses, and how a request carries
// it.

// The variables that may hold the key, in the order messages name them: the legacy JWT key's own
// name, then those named after the publishable and secret keys that replace it. Any one serves.
inline constexpr std::array<const char*, 3> kKeySettingNames = {"SUPABASE_ANON_KEY", "SUPABASE_PUBLISHABLE_KEY",
                                                                "SUPABASE_SECRET_KEY"};

// One of those variables, set.
struct KeySetting {
  std::string name;   // one of kKeySettingNames
  std::string value;  // never empty
};

// The key every one of `keys` holds, and the first name it is set under. Throws SettingError when
// none is set, or when two hold different keys: a secret key passes by the bucket's policies where a
// publishable one is bound by them, so which one was meant is never guessed. No message shows a key.
const KeySetting& agreedKey(const std::vector<KeySetting>& keys);

// Whether `key` is one of the keys the service issues now ("sb_publishable_...", "sb_secret_..."):
// opaque tokens, not JSON Web Tokens, that go in "apikey" alone. The gateway checks them and hands
// the storage server a token of its own in their stead; anything that takes one for a JWT fails. Every
// other key (the legacy anon and service-role JWTs) goes as a bearer token too.
bool isOpaqueKey(std::string_view key);

}  // namespace lomars
