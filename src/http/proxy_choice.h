#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "http/network_settings.h"

namespace lomars {

// The proxy a request to `url` goes through, or none: the proxy set for the URL's scheme, else the
// one set for all, unless the URL's host is one that `proxies.noProxy` names. These are the rules
// libcurl applies to the same variables; deciding here, and handing libcurl the answer, makes what the
// tool says about a proxy (a failure laid on it) true of the request it made.
std::optional<std::string> proxyFor(const std::string& url, const ProxySettings& proxies);

// Whether `host` (a URL's host as written: a name, an IPv4 address, or an IPv6 address in brackets)
// is reached without a proxy by the list `noProxy`: "*" alone names every host; otherwise names
// separated by commas or blanks. A name matches itself and every host under it ("example.com" and
// ".example.com" both match example.com and www.example.com, not notexample.com), without regard to
// letter case or a trailing dot. An IPv4 host matches an address, or a network written "a.b.c.d/bits",
// its bits read as libcurl reads them (C's atoi: "+8", "08" and, with a 64-bit long, 4294967304 are 8;
// "-1" and more than 32 match nothing; none, or no number, is the address alone).
// An IPv6 host matches the same address written the same way, without brackets ("::1").
bool reachedWithoutProxy(std::string_view host, std::string_view noProxy);

}  // namespace lomars
