// Secrets taken out of text by value. The input is read as
//   byte 0 even   a list of secrets: (byte 0 / 2) % 5 of them, each a length byte (taken % 32) and
//                 that many bytes; the rest is the text
//   byte 0 odd    a setting up to the first NUL (a proxy URL as a user may write it), whose user
//                 name and password are the secrets, and which serves as an API key too (the
//                 key whole and a JWT's signature are secrets); the rest is the text
// The invariants: what each removal is told to take out never survives, and the rest is unchanged.
//   - withoutEach keeps no occurrence of any secret, and gives what a plain model gives: take out,
//     again and again, the longest secret among those that end first, until none is left (each
//     removal takes out exactly one secret, so nothing else is lost).
//   - Text that holds no secret comes back as it is.
//   - A setting's user names and passwords of four bytes or more never survive; shorter ones go
//     only with their "user:password@".
//   - The Basic credentials libcurl would send the proxy never survive, whatever their length: the
//     base64 of "user:password" as libcurl's own URL parser reads the setting (as it reads a
//     proxy), each part percent-decoded.
//   - The whole way to the output (shownText) leaves no secret either, once its escapes are undone.

#include <curl/curl.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "text/known_secrets.h"
#include "text/shown_text.h"
#include "unescaped.h"

namespace lomars::fuzz {
namespace {

// The model is quadratic; longer texts get the other checks only.
constexpr std::size_t kModelLimit = 512;

bool holdsAny(std::string_view text, const std::vector<std::string>& secrets) {
  for (const std::string& secret : secrets)
    if (!secret.empty() && text.find(secret) != std::string_view::npos) return true;
  return false;
}

std::string model(std::string text, const std::vector<std::string>& secrets) {
  for (;;) {
    std::size_t firstEnd = std::string::npos, length = 0;
    for (const std::string& secret : secrets) {
      if (secret.empty()) continue;
      const std::size_t at = text.find(secret);
      if (at == std::string::npos) continue;
      const std::size_t end = at + secret.size();
      if (end < firstEnd || (end == firstEnd && secret.size() > length)) {
        firstEnd = end;
        length = secret.size();
      }
    }
    if (firstEnd == std::string::npos) return text;
    text.erase(firstEnd - length, length);
  }
}

void checkList(std::string_view text, const std::vector<std::string>& secrets) {
  const std::string kept = withoutEach(text, secrets);
  require(!holdsAny(kept, secrets), "no secret survives");
  if (!holdsAny(text, secrets)) require(kept == text, "text without a secret is kept as it is");
  if (text.size() <= kModelLimit) require(kept == model(std::string(text), secrets), "only secrets are taken out");
}

std::string base64(std::string_view bytes) {
  static constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::uint32_t bits = 0;
  int held = 0;
  for (unsigned char c : bytes) {
    bits = (bits << 8) | c;
    held += 8;
    while (held >= 6) out += digits[(bits >> (held -= 6)) & 63];
  }
  if (held > 0) out += digits[(bits << (6 - held)) & 63];
  while (out.size() % 4 != 0) out += '=';
  return out;
}

// The Basic credentials libcurl sends for `setting` as its proxy, read as libcurl reads a proxy
// setting (a guessed scheme, any scheme); none when it has no user name or password, or both empty.
std::optional<std::string> basicCredentialsOf(std::string_view setting) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), curl_url_cleanup);
  if (!url || curl_url_set(url.get(), CURLUPART_URL, std::string(setting).c_str(),
                           CURLU_NON_SUPPORT_SCHEME | CURLU_GUESS_SCHEME) != CURLUE_OK)
    return std::nullopt;
  // Basic credentials go to an HTTP or HTTPS proxy only (a setting without a scheme is taken for
  // http); libcurl refuses a proxy of any other scheme, or sends SOCKS credentials as they are.
  char* scheme = nullptr;
  const bool http = curl_url_get(url.get(), CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK && scheme &&
                    (std::string_view(scheme) == "http" || std::string_view(scheme) == "https");
  curl_free(scheme);
  if (!http) return std::nullopt;
  std::string parts[2];
  bool any = false;
  const CURLUPart which[2] = {CURLUPART_USER, CURLUPART_PASSWORD};
  for (int i = 0; i < 2; ++i) {
    char* part = nullptr;
    const CURLUcode got = curl_url_get(url.get(), which[i], &part, CURLU_URLDECODE);
    if (got == CURLUE_OK && part) {
      parts[i] = part;
      any = true;
    }
    curl_free(part);
    // A part that doesn't decode (a control character in it) is a proxy libcurl refuses to use.
    if (got != CURLUE_OK && got != CURLUE_NO_USER && got != CURLUE_NO_PASSWORD) return std::nullopt;
  }
  // "http://@proxy" sends "Basic Og==", the base64 of ":": nothing secret.
  if (!any || (parts[0].empty() && parts[1].empty())) return std::nullopt;
  return base64(parts[0] + ":" + parts[1]);
}

void checkSetting(std::string_view setting, std::string_view text) {
  const KnownSecrets secrets = secretsOfSetting(setting);
  for (const std::vector<std::string>* list : {&secrets.userinfos, &secrets.values, &secrets.sentForms})
    for (const std::string& secret : *list) require(!secret.empty(), "no secret is empty");
  checkList(text, secrets.userinfos);
  checkList(text, secrets.values);
  checkList(text, secrets.sentForms);
  std::vector<std::string> valuesAndForms = secrets.values;
  valuesAndForms.insert(valuesAndForms.end(), secrets.sentForms.begin(), secrets.sentForms.end());
  checkList(text, valuesAndForms);
  if (const std::optional<std::string> basic = basicCredentialsOf(setting)) {
    require(std::find(secrets.sentForms.begin(), secrets.sentForms.end(), *basic) != secrets.sentForms.end(),
            "the Basic credentials libcurl sends are a sent form");
    const auto shown = unescaped(shownText(std::string(text) + *basic, secrets));
    require(shown.has_value() && shown->find(*basic) == std::string::npos,
            "the Basic credentials libcurl sends never survive on the way to the output");
  }
  // Taking a value out may bring a userinfo together ("u:pp@ss@" loses "p@ss" and shows ":p@"), but
  // only one whose user name and password are both too short to be values: a longer one would hold
  // a value, and no value survives.
  const std::string kept = withoutSecrets(text, secrets);
  require(!holdsAny(kept, secrets.values), "no user name or password survives");
  require(!holdsAny(kept, secrets.sentForms), "no Basic credentials survive");
  // A quoted setting loses its user name and password.
  const std::string quoted = withoutSecrets(setting, secrets);
  require(!holdsAny(quoted, secrets.values), "the setting quoted whole keeps no secret");

  const auto shown = unescaped(shownText(text, secrets));
  require(shown.has_value(), "the shown text reads back");
  require(!holdsAny(*shown, secrets.values), "no secret survives on the way to the output");
  require(!holdsAny(*shown, secrets.sentForms), "no Basic credentials survive on the way to the output");
}

void checkKey(std::string_view key, std::string_view text) {
  const KnownSecrets secrets = secretsOfSettings({}, {std::string(key)});
  if (key.size() >= 4) require(!secrets.values.empty() && secrets.values[0] == key, "the key is a secret");
  const auto shown = unescaped(shownText(text, secrets));
  require(shown.has_value(), "the shown text reads back");
  require(!holdsAny(*shown, secrets.values), "neither the key nor its signature survives");
  if (!key.empty())
    require(shown->find("Bearer " + std::string(key)) == std::string::npos, "the key as sent never survives");
}

}  // namespace
}  // namespace lomars::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] % 2 == 1) {
    const std::size_t nul = rest.find('\0');
    const std::string_view text = nul == std::string_view::npos ? std::string_view() : rest.substr(nul + 1);
    lomars::fuzz::checkSetting(rest.substr(0, nul), text);
    lomars::fuzz::checkKey(rest.substr(0, nul), text);
    return 0;
  }
  std::vector<std::string> secrets;
  for (unsigned count = (data[0] / 2u) % 5u; count > 0 && !rest.empty(); --count) {
    const std::size_t length = std::min<std::size_t>(static_cast<unsigned char>(rest[0]) % 32u, rest.size() - 1);
    secrets.emplace_back(rest.substr(1, length));
    rest.remove_prefix(1 + length);
  }
  lomars::fuzz::checkList(rest, secrets);
  return 0;
}
