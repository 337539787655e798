/*
 * Picks the one key a run uses from the settings found, and tells by its prefix how it travels;
 * error messages name the variables, not their values.
 */
#include "storage/api_key.h"

#include <algorithm>

#include "errors.h"

namespace lomars {

namespace {

// "A and B", "A, B and C".
std::string namesOf(const std::vector<KeySetting>& keys) {
  std::string text;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    // For three names, i = 1 adds ", " and i = 2, the last, " and ".
    if (i > 0) text += i + 1 == keys.size() ? " and " : ", ";
    text += keys[i].name;
  }
  return text;
}

}  // namespace

const KeySetting& agreedKey(const std::vector<KeySetting>& keys) {
  if (keys.empty())
    throw SettingError(std::string("no key is set (") + kKeySettingNames[0] + ", " + kKeySettingNames[1] + " or " +
                       kKeySettingNames[2] + ")");
  const std::string& first = keys.front().value;
  if (std::any_of(keys.begin(), keys.end(), [&](const KeySetting& k) { return k.value != first; }))
    throw SettingError(namesOf(keys) + " hold different keys: set only one of them, or the same key in each");
  // Refers into the caller's vector, which must outlive its use.
  return keys.front();
}

bool isOpaqueKey(std::string_view key) { return key.starts_with("sb_"); }

}  // namespace lomars
