#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace lomars {

// The secrets the tool was given: the user names and passwords of SUPABASE_URL and of every proxy
// setting (libcurl quotes a proxy setting in its messages, a malformed one whole), and the API key (a
// front end may quote the request's "apikey" or "Authorization" header in its error page). Knowing
// them, a message can be rid of them by value, whatever characters they hold and wherever they stand,
// instead of by guessing from the text's shape which words might be one.
struct KnownSecrets {
  // Each userinfo as it stands in a URL, "user:password@", as written and percent-decoded: removed
  // first, so that a quoted URL loses its userinfo whole rather than leaving ":@" behind.
  std::vector<std::string> userinfos;
  // Each user name and password on its own, as written and percent-decoded, and the key and its
  // signature; each of four bytes or more.
  std::vector<std::string> values;
  // The secrets in the forms the tool sends them, which a proxy's or a gateway's error page may list
  // with the request's headers: each userinfo's Basic credentials, the base64 of "user:password"
  // that libcurl puts in Proxy-Authorization (percent-decoded, as libcurl decodes them, and as
  // written); and, for a key too short to be a value, "Bearer <key>". Taken out with the values.
  std::vector<std::string> sentForms;
};

// The secrets of one setting, read as leniently as libcurl reads a proxy: with or without a scheme,
// which may be followed by any number of slashes (none, one, "//"), or with "//" and no scheme. A
// password may hold anything, CR, LF, space, "/", "@" and ":" included, so two readings count: up
// to the last "@" of the authority (as a URL parser ends it, at "/", "?" or "#") and up to the last
// "@" of the whole setting. The user name ends at the first ":". Empty values are left out. Each
// reading's Basic credentials are its sent forms, and so are those of libcurl's own reading where it
// differs: "http:" before anything but a slash is no scheme to libcurl, but part of the user name.
KnownSecrets secretsOfSetting(std::string_view setting);

// The secrets of a run's settings: those of each URL of `urlSettings` (SUPABASE_URL, the proxies), as
// secretsOfSetting finds them, and each of `apiKeys`: whole, and, for a JSON Web Token ("header.
// payload.signature"), its signature on its own.
KnownSecrets secretsOfSettings(std::initializer_list<std::string_view> urlSettings,
                               const std::vector<std::string>& apiKeys);

// `text` without any occurrence of any of `secrets`, including those that a removal brings together
// ("aabb" loses "ab" twice): the text is read once, from the start, and wherever a secret ends in
// what is kept so far, the longest one ending there is taken out. Nothing else changes. Linear in
// the text's length (and in the secrets' total length, for the automaton that finds them).
std::string withoutEach(std::string_view text, const std::vector<std::string>& secrets);

// `text` without the userinfos, then without the values and the sent forms.
std::string withoutSecrets(std::string_view text, const KnownSecrets& secrets);

}  // namespace lomars
