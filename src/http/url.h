#pragma once

#include <string>

namespace lomars {

// URLs as libcurl reads them: the one parser, so that what the tool checks, compares and sends is the
// same URL libcurl then connects to.

// Throws FormatError when `url` is not a valid absolute URL (the base URL setting is malformed).
void checkUrl(const std::string& url);

// "scheme://host:port" of an absolute URL, lower case, with the scheme's default port filled in;
// empty if the URL doesn't parse.
std::string originOf(const std::string& url);

// The host of an absolute URL as libcurl looks it up and weighs it against its no-proxy list: an
// internationalised name in its ASCII form ("xn--bcher-kva.example"), by the locale's character set;
// everything else as written (an IPv6 address in its brackets). libcurl before 7.88 can't say, and
// gives the host as written.
// Empty if the URL doesn't parse or the name has no ASCII form.
std::string asciiHostOf(const std::string& url);

// Whether `url` parses with the https scheme.
bool isHttps(const std::string& url);

}  // namespace lomars
