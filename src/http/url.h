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

// The host of an absolute URL as written (an IPv6 address in its brackets); empty if the URL doesn't
// parse.
std::string hostOf(const std::string& url);

// Whether `url` parses with the https scheme.
bool isHttps(const std::string& url);

}  // namespace lomars
