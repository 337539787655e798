#pragma once

#include <curl/curl.h>

#include <string>

#include "errors.h"

namespace lomars {

// A libcurl that doesn't know an option (an older release, a build without a feature) says so only in
// the result of curl_easy_setopt; ignoring it would silently drop a safeguard, such as the protocol
// restriction. So every option and every piece of information goes through these, which throw
// TransportError naming what libcurl refused.

std::string optionFailure(CURLoption option, CURLcode result);
std::string infoFailure(const char* name, CURLcode result);

template <typename Value>
void setOption(CURL* curl, CURLoption option, Value value) {
  CURLcode result = curl_easy_setopt(curl, option, value);
  if (result != CURLE_OK) throw TransportError(optionFailure(option, result));
}

// Limits the handle's transfers to HTTP and HTTPS, whatever a URL names. CURLOPT_PROTOCOLS_STR came
// with libcurl 7.85; an older library refuses it as unknown, and there the older bitmask option
// (CURLOPT_PROTOCOLS) does the same, so one binary runs on both. A build with
// LOMARS_PROTOCOLS_BITMASK_ONLY takes that path on any libcurl, so that its tests run it.
void allowOnlyHttp(CURL* curl);
// The same, trying `namesOption` as the string form: an option no libcurl knows stands in for a
// library older than 7.85.
void allowOnlyHttp(CURL* curl, CURLoption namesOption);

// `name` is the information's name in libcurl's documentation, for the message.
template <typename Value>
void getInfo(CURL* curl, CURLINFO info, const char* name, Value* value) {
  CURLcode result = curl_easy_getinfo(curl, info, value);
  if (result != CURLE_OK) throw TransportError(infoFailure(name, result));
}

}  // namespace lomars
