/*
 * Words the messages for libcurl calls that failed, naming the release loaded at run time, which
 * may differ from the headers compiled against.
 */
#include "storage/curl_options.h"

namespace lomars {

namespace {
std::string libcurlRelease() {
  const curl_version_info_data* version = curl_version_info(CURLVERSION_NOW);
  return version && version->version ? std::string("libcurl ") + version->version : "libcurl";
}
}  // namespace

std::string optionFailure(CURLoption option, CURLcode result) {
  const curl_easyoption* known = curl_easy_option_by_id(option);
  // An id the loaded library doesn't know yields null, so its number is shown instead.
  std::string name = known ? std::string("CURLOPT_") + known->name : "option " + std::to_string(option);
  return libcurlRelease() + " cannot set " + name + ": " + curl_easy_strerror(result);
}

std::string infoFailure(const char* name, CURLcode result) {
  return libcurlRelease() + " cannot tell " + name + ": " + curl_easy_strerror(result);
}

}  // namespace lomars
