#include "http/proxy_choice.h"

#include <cstdint>
#include <cstdlib>
#include <string>

#include "text/ascii.h"
#include "http/url.h"

namespace lomars {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A dotted-quad IPv4 address, as inet_pton reads one: four decimal parts of 0 to 255, none with a
// leading zero.
std::optional<std::uint32_t> ipv4Address(std::string_view text) {
  std::uint32_t address = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (text.empty() || text[0] != '.') return std::nullopt;
      text.remove_prefix(1);
    }
    std::size_t digits = 0;
    unsigned value = 0;
    while (digits < text.size() && isDigit(text[digits]) && digits < 3) value = value * 10 + (text[digits++] - '0');
    if (digits == 0 || value > 255 || (digits > 1 && text[0] == '0')) return std::nullopt;
    address = (address << 8) | value;
    text.remove_prefix(digits);
  }
  if (!text.empty()) return std::nullopt;
  return address;
}

// A network's prefix length as libcurl reads it, with the C library's atoi: white space skipped, a
// sign taken ("+8" is 8), the digits up to the first other character ("8x" is 8, "x" is 0), a number
// past long's range held at its end, then cut to int (4294967304 is 8 where long has 64 bits), then
// held unsigned (so -1 is past 32). strtol and the cast are what the C library's atoi does, on each
// system with its own long.
unsigned prefixLength(std::string_view text) {
  const std::string terminated(text);
  return static_cast<unsigned>(static_cast<int>(std::strtol(terminated.c_str(), nullptr, 10)));
}

// libcurl reads an address pattern in a buffer of this size: a longer one matches nothing.
constexpr std::size_t kLongestAddressPattern = 127;

// `pattern` is an address, or a network "address/bits"; bits that aren't a number count as none
// (the address alone), more than 32 match nothing.
bool inNetwork(std::uint32_t address, std::string_view pattern) {
  if (pattern.size() > kLongestAddressPattern) return false;
  unsigned bits = 0;
  if (std::size_t slash = pattern.find('/'); slash != std::string_view::npos) {
    bits = prefixLength(pattern.substr(slash + 1));
    pattern = pattern.substr(0, slash);
  }
  std::optional<std::uint32_t> network = ipv4Address(pattern);
  if (!network || bits > 32) return false;
  if (bits == 0 || bits == 32) return address == *network;
  std::uint32_t mask = ~std::uint32_t{0} << (32 - bits);
  return ((address ^ *network) & mask) == 0;
}

// `name` is `pattern` or a host under it.
bool underName(std::string_view name, std::string_view pattern) {
  if (!pattern.empty() && pattern.back() == '.') pattern.remove_suffix(1);
  if (!pattern.empty() && pattern.front() == '.') pattern.remove_prefix(1);
  if (pattern.empty() || pattern.size() > name.size()) return false;
  if (pattern.size() == name.size()) return equalsIgnoringCase(name, pattern);
  return name[name.size() - pattern.size() - 1] == '.' &&
         equalsIgnoringCase(name.substr(name.size() - pattern.size()), pattern);
}

}  // namespace

bool reachedWithoutProxy(std::string_view host, std::string_view noProxy) {
  if (host.empty() || noProxy.empty()) return false;
  if (noProxy == "*") return true;
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  const std::optional<std::uint32_t> address = ipv4Address(host);
  if (!address && host.back() == '.') host.remove_suffix(1);
  std::size_t at = 0;
  while (at < noProxy.size()) {
    while (at < noProxy.size() && (isBlank(noProxy[at]) || noProxy[at] == ',')) ++at;
    std::size_t end = at;
    while (end < noProxy.size() && !isBlank(noProxy[end]) && noProxy[end] != ',') ++end;
    std::string_view pattern = noProxy.substr(at, end - at);
    at = end;
    if (pattern.empty()) continue;
    if (address ? inNetwork(*address, pattern) : underName(host, pattern)) return true;
  }
  return false;
}

std::optional<std::string> proxyFor(const std::string& url, const ProxySettings& proxies) {
  const std::string origin = originOf(url);
  if (origin.empty()) return std::nullopt;
  std::string proxy = origin.starts_with("https://") ? proxies.https : proxies.http;
  if (proxy.empty()) proxy = proxies.all;
  // libcurl weighs a name in the form it looks it up in: an internationalised one in ASCII.
  if (proxy.empty() || reachedWithoutProxy(asciiHostOf(url), proxies.noProxy)) return std::nullopt;
  return proxy;
}

}  // namespace lomars
