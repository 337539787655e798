#include "text/known_secrets.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <utility>

#include "text/ascii.h"

namespace lomars {

namespace {

// Where a setting's authority starts. libcurl takes "name:" for a scheme only when a slash follows
// (so "alice:pw@host" is a user and a password), and then skips any number of slashes; the schemes a
// proxy can have count before any colon, so that "http:alice:pw@host" doesn't make "http" a user
// name. Leading slashes without a scheme ("//alice:pw@host") are skipped too.
std::size_t authorityStart(std::string_view setting) {
  std::size_t i = 0;
  if (!setting.empty() && isAsciiLetter(setting[0])) {
    while (i < setting.size() && isSchemeChar(setting[i])) ++i;
    static constexpr std::string_view proxySchemes[] = {"http", "https", "socks4", "socks4a", "socks5", "socks5h"};
    const std::string scheme = toLowerAscii(setting.substr(0, i));
    const bool known = std::find(std::begin(proxySchemes), std::end(proxySchemes), scheme) != std::end(proxySchemes);
    if (i < setting.size() && setting[i] == ':' && (known || setting.substr(i + 1, 1) == "/"))
      ++i;
    else
      i = 0;
  }
  while (i < setting.size() && setting[i] == '/') ++i;
  return i;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percentDecoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// RFC 4648 base64 with padding, as Basic credentials are written.
std::string base64(std::string_view bytes) {
  static constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t group = std::uint32_t{static_cast<unsigned char>(bytes[i])} << 16;
    if (i + 1 < bytes.size()) group |= std::uint32_t{static_cast<unsigned char>(bytes[i + 1])} << 8;
    if (i + 2 < bytes.size()) group |= static_cast<unsigned char>(bytes[i + 2]);
    for (std::size_t k = 0; k < 4; ++k) out += i + k <= bytes.size() ? digits[(group >> (18 - 6 * k)) & 63] : '=';
  }
  return out;
}

// A user name or password shorter than this is taken out only as part of its "user:password@". Taken
// out wherever it stands, "u" or "pw" would cut letters out of every word of a message (libcurl's
// "Unsupported proxy syntax" would read "Unsorted roxy syntax"), and such a value guards nothing.
constexpr std::size_t kShortestLoneSecret = 4;

void addOnce(std::vector<std::string>& list, std::string item) {
  if (!item.empty() && std::find(list.begin(), list.end(), item) == list.end()) list.push_back(std::move(item));
}

// The credentials as they go out to a proxy, in its Proxy-Authorization header: "Basic " and the
// base64 of "user:password", each percent-decoded. Also as written, for a "%" that libcurl reads
// otherwise. Never shorter than four bytes, and a run of base64 that no word shares by chance.
void addSentForms(KnownSecrets& secrets, std::string_view user, std::string_view password) {
  addOnce(secrets.sentForms, base64(percentDecoded(user) + ":" + percentDecoded(password)));
  addOnce(secrets.sentForms, base64(std::string(user) + ":" + std::string(password)));
}

// A userinfo (without its "@") split as libcurl splits it: the user name ends at the first ":".
std::pair<std::string_view, std::string_view> userAndPassword(std::string_view userinfo) {
  const std::size_t colon = userinfo.find(':');
  return {userinfo.substr(0, colon), colon == std::string_view::npos ? std::string_view() : userinfo.substr(colon + 1)};
}

// One reading of a setting: its userinfo is `userinfo` (without the "@").
void addUserinfo(KnownSecrets& secrets, std::string_view userinfo) {
  const auto [user, password] = userAndPassword(userinfo);
  if (user.empty() && password.empty()) return;
  addOnce(secrets.userinfos, std::string(userinfo) + "@");
  addOnce(secrets.userinfos, percentDecoded(userinfo) + "@");
  for (std::string_view value : {user, password}) {
    for (std::string each : {std::string(value), percentDecoded(value)})
      if (each.size() >= kShortestLoneSecret) addOnce(secrets.values, std::move(each));
  }
  addSentForms(secrets, user, password);
}

// The userinfo of `rest` up to the last "@" of its authority (as a URL parser ends it, at "/", "?" or
// "#"), or of the whole of it.
std::vector<std::string_view> readingsOf(std::string_view rest) {
  std::vector<std::string_view> userinfos;
  const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  for (std::string_view within : {authority, rest}) {
    const std::size_t at = within.rfind('@');
    if (at != std::string_view::npos) userinfos.push_back(within.substr(0, at));
  }
  return userinfos;
}

void addSetting(KnownSecrets& secrets, std::string_view setting) {
  const std::size_t start = authorityStart(setting);
  for (std::string_view userinfo : readingsOf(setting.substr(start))) addUserinfo(secrets, userinfo);
  // libcurl takes "http:" for a scheme only when a slash follows: to it, "http:alice:pw@host" is the
  // user "http" with the password "alice:pw", and so it sends them. Such a user name is no secret
  // to take out of every message, but the form sent is.
  if (start > 0 && setting[start - 1] == ':') {
    for (std::string_view userinfo : readingsOf(setting)) {
      const auto [user, password] = userAndPassword(userinfo);
      if (!user.empty() || !password.empty()) addSentForms(secrets, user, password);
    }
  }
}

// An Aho-Corasick automaton over the secrets, with a transition for every state and byte worked out
// in advance, so that each byte of the text costs one step, whatever was taken out before it. Bytes
// that no secret holds share one column.
class SecretFinder {
 public:
  explicit SecretFinder(const std::vector<std::string>& secrets) {
    for (const std::string& secret : secrets)
      for (char c : secret) {
        auto byte = static_cast<unsigned char>(c);
        if (column_[byte] == 0) column_[byte] = columns_++;
      }
    addState(0);
    for (const std::string& secret : secrets) {
      if (secret.empty()) continue;
      std::uint32_t state = 0;
      for (char c : secret) {
        const std::size_t at = std::size_t{state} * columns_ + column_[static_cast<unsigned char>(c)];
        if (next_[at] == kNone) {
          next_[at] = static_cast<std::uint32_t>(longest_.size());
          addState(0);  // may move next_: no reference into it is held across this
        }
        state = next_[at];
      }
      longest_[state] = secret.size();
    }
    link();
  }

  std::uint32_t next(std::uint32_t state, char c) const {
    return next_[std::size_t{state} * columns_ + column_[static_cast<unsigned char>(c)]];
  }

  // The length of the longest secret that ends where `state` was reached, or 0.
  std::size_t longestEndingAt(std::uint32_t state) const { return longest_[state]; }

 private:
  static constexpr std::uint32_t kNone = UINT32_MAX;

  void addState(std::size_t longest) {
    next_.insert(next_.end(), columns_, kNone);
    longest_.push_back(longest);
  }

  // Breadth first, so that a state's fallback (the longest proper suffix of what it read that is a
  // prefix of some secret) is complete before the state itself.
  void link() {
    std::vector<std::uint32_t> fallback(longest_.size(), 0);
    std::deque<std::uint32_t> queue;
    for (std::uint32_t column = 0; column < columns_; ++column) {
      std::uint32_t& child = next_[column];
      if (child == kNone) {
        child = 0;
      } else {
        queue.push_back(child);
      }
    }
    while (!queue.empty()) {
      const std::uint32_t state = queue.front();
      queue.pop_front();
      if (longest_[state] == 0) longest_[state] = longest_[fallback[state]];
      for (std::uint32_t column = 0; column < columns_; ++column) {
        std::uint32_t& child = next_[std::size_t{state} * columns_ + column];
        const std::uint32_t viaFallback = next_[std::size_t{fallback[state]} * columns_ + column];
        if (child == kNone) {
          child = viaFallback;
        } else {
          fallback[child] = viaFallback;
          queue.push_back(child);
        }
      }
    }
  }

  std::array<std::uint32_t, 256> column_{};  // 0: a byte that no secret holds
  std::uint32_t columns_ = 1;
  std::vector<std::uint32_t> next_;   // next_[state * columns_ + column]
  std::vector<std::size_t> longest_;  // per state
};

}  // namespace

KnownSecrets secretsOfSetting(std::string_view setting) {
  KnownSecrets secrets;
  addSetting(secrets, setting);
  return secrets;
}

KnownSecrets secretsOfSettings(std::initializer_list<std::string_view> urlSettings,
                               const std::vector<std::string>& apiKeys) {
  KnownSecrets secrets;
  for (std::string_view setting : urlSettings) addSetting(secrets, setting);
  for (std::string_view apiKey : apiKeys) {
    if (apiKey.size() >= kShortestLoneSecret) addOnce(secrets.values, std::string(apiKey));
    // A JWT key also goes out as "Authorization: Bearer <key>": a key too short to take out alone is
    // still taken out in that form.
    if (!apiKey.empty() && apiKey.size() < kShortestLoneSecret)
      addOnce(secrets.sentForms, "Bearer " + std::string(apiKey));
    // A JSON Web Token is "header.payload.signature": the first two parts are the same for many keys
    // and say nothing secret, but the signature alone is enough to forge the key's twin.
    const std::size_t first = apiKey.find('.');
    const std::size_t second = first == std::string_view::npos ? first : apiKey.find('.', first + 1);
    if (second != std::string_view::npos && apiKey.find('.', second + 1) == std::string_view::npos) {
      const std::string_view signature = apiKey.substr(second + 1);
      if (signature.size() >= kShortestLoneSecret) addOnce(secrets.values, std::string(signature));
    }
  }
  return secrets;
}

std::string withoutEach(std::string_view text, const std::vector<std::string>& secrets) {
  if (text.empty() || std::all_of(secrets.begin(), secrets.end(), [](const std::string& s) { return s.empty(); }))
    return std::string(text);
  const SecretFinder finder(secrets);
  // What is kept so far, and the automaton's state after each of its bytes: a removal takes both
  // back to where the secret started, and reading goes on from the state before it.
  std::string kept;
  std::vector<std::uint32_t> states;
  kept.reserve(text.size());
  states.reserve(text.size());
  for (char c : text) {
    const std::uint32_t state = finder.next(states.empty() ? 0 : states.back(), c);
    kept += c;
    states.push_back(state);
    if (const std::size_t length = finder.longestEndingAt(state)) {
      kept.resize(kept.size() - length);
      states.resize(states.size() - length);
    }
  }
  return kept;
}

std::string withoutSecrets(std::string_view text, const KnownSecrets& secrets) {
  // One pass for both: taking one out may bring the other together.
  std::vector<std::string> values = secrets.values;
  values.insert(values.end(), secrets.sentForms.begin(), secrets.sentForms.end());
  return withoutEach(withoutEach(text, secrets.userinfos), values);
}

}  // namespace lomars
