// The fallback for libcurl before 7.85 sets CURLOPT_PROTOCOLS, which newer headers mark deprecated.
#define CURL_DISABLE_DEPRECATION
#include "http/curl_options.h"

namespace lomars {

namespace {
std::string libcurlRelease() {
  const curl_version_info_data* version = curl_version_info(CURLVERSION_NOW);
  return version && version->version ? std::string("libcurl ") + version->version : "libcurl";
}
}  // namespace

std::string optionFailure(CURLoption option, CURLcode result) {
  const curl_easyoption* known = curl_easy_option_by_id(option);
  std::string name = known ? std::string("CURLOPT_") + known->name : "option " + std::to_string(option);
  return libcurlRelease() + " cannot set " + name + ": " + curl_easy_strerror(result);
}

std::string infoFailure(const char* name, CURLcode result) {
  return libcurlRelease() + " cannot tell " + name + ": " + curl_easy_strerror(result);
}

void allowOnlyHttp(CURL* curl, CURLoption namesOption) {
  CURLcode result = curl_easy_setopt(curl, namesOption, "http,https");
  if (result == CURLE_OK) return;
  if (result != CURLE_UNKNOWN_OPTION) throw TransportError(optionFailure(namesOption, result));
  setOption(curl, CURLOPT_PROTOCOLS, static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS));
}

void allowOnlyHttp(CURL* curl) {
#if defined(LOMARS_PROTOCOLS_BITMASK_ONLY)
  // An option no libcurl knows: the answer of a library older than 7.85 to the string form.
  allowOnlyHttp(curl, static_cast<CURLoption>(CURLOPTTYPE_STRINGPOINT + 9999));
#elif LIBCURL_VERSION_NUM >= 0x075500
  allowOnlyHttp(curl, CURLOPT_PROTOCOLS_STR);
#else
  // The option's number is fixed in libcurl's ABI: a binary built with older headers still uses the
  // string form wherever the library at run time knows it.
  allowOnlyHttp(curl, static_cast<CURLoption>(CURLOPTTYPE_STRINGPOINT + 318));
#endif
}

}  // namespace lomars
