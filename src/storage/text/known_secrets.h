#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lomars {

// The user names and passwords the tool was given: those of SUPABASE_URL and of every proxy setting
// (libcurl reads those itself and quotes them in its messages, malformed ones whole). Knowing them,
// a message can be rid of them by value, whatever characters they hold and wherever they stand,
// instead of by guessing from the text's shape which words might be one.
struct KnownSecrets {
  // Each userinfo as it stands in a URL, "user:password@", as written and percent-decoded: removed
  // first, so that a quoted URL loses its userinfo whole rather than leaving ":@" behind.
  std::vector<std::string> userinfos;
  // Each user name and password on its own, as written and percent-decoded, of four bytes or more.
  std::vector<std::string> values;
};

// The secrets of one setting, read as leniently as libcurl reads a proxy: with or without a scheme,
// which may be followed by any number of slashes (none, one, "//"), or with "//" and no scheme. A
// password may hold anything, CR, LF, space, "/", "@" and ":" included, so two readings count: up
// to the last "@" of the authority (as a URL parser ends it, at "/", "?" or "#") and up to the last
// "@" of the whole setting. The user name ends at the first ":". Empty values are left out.
KnownSecrets secretsOfSetting(std::string_view setting);

// The secrets of SUPABASE_URL, http_proxy, https_proxy, all_proxy and their upper-case forms, as set
// now in the environment. Reading a few variables is cheap enough to do for every message.
KnownSecrets secretsFromEnvironment();

// `text` without any occurrence of any of `secrets`, including those that a removal brings together
// ("aabb" loses "ab" twice): the text is read once, from the start, and wherever a secret ends in
// what is kept so far, the longest one ending there is taken out. Nothing else changes. Linear in
// the text's length (and in the secrets' total length, for the automaton that finds them).
std::string withoutEach(std::string_view text, const std::vector<std::string>& secrets);

// `text` without the userinfos, then without the values.
std::string withoutSecrets(std::string_view text, const KnownSecrets& secrets);

}  // namespace lomars
