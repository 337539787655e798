#include "http/curl_options.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lomars {
namespace {

using Handle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;

TEST(CurlOptions, RefusedOptionOrInformationIsATransportErrorNamingIt) {
  Handle curl(curl_easy_init(), curl_easy_cleanup);
  ASSERT_TRUE(curl);
  EXPECT_NO_THROW(setOption(curl.get(), CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1)));
  try {
    setOption(curl.get(), CURLOPT_HTTP_VERSION, 1000L);
    ADD_FAILURE() << "a bad value went unnoticed";
  } catch (const TransportError& e) {
    std::string text = e.what();
    EXPECT_NE(text.find("cannot set CURLOPT_HTTP_VERSION: "), std::string::npos) << text;
    EXPECT_EQ(text.rfind("libcurl ", 0), 0u) << text;
  }
  // As an older libcurl answers an option it doesn't know.
  EXPECT_THROW(setOption(curl.get(), static_cast<CURLoption>(CURLOPTTYPE_LONG + 9999), 1L), TransportError);

  long code = -1;
  EXPECT_NO_THROW(getInfo(curl.get(), CURLINFO_RESPONSE_CODE, "CURLINFO_RESPONSE_CODE", &code));
  EXPECT_EQ(code, 0);
  try {
    getInfo(curl.get(), static_cast<CURLINFO>(CURLINFO_LONG + 9999), "CURLINFO_NOT_THERE", &code);
    ADD_FAILURE() << "an unknown information went unnoticed";
  } catch (const TransportError& e) {
    EXPECT_NE(std::string(e.what()).find("cannot tell CURLINFO_NOT_THERE: "), std::string::npos) << e.what();
  }
}

// The result of one transfer of `url` on `curl`, the body thrown away.
CURLcode transfer(CURL* curl, const char* url) {
  setOption(curl, CURLOPT_URL, url);
  setOption(curl, CURLOPT_WRITEFUNCTION, +[](char*, size_t size, size_t count, void*) { return size * count; });
  return curl_easy_perform(curl);
}

TEST(CurlOptions, OnlyHttpAndHttpsAreAllowedByTheStringFormOrTheOlderBitmask) {
  // Without the limit, libcurl reads a file:// URL (so the refusals below are the limit's doing).
  Handle open(curl_easy_init(), curl_easy_cleanup);
  ASSERT_TRUE(open);
  ASSERT_EQ(transfer(open.get(), "file:///dev/null"), CURLE_OK);

  struct Case {
    std::string name;
    std::function<void(CURL*)> limit;
  };
  // An option no libcurl knows is what a library older than 7.85 makes of CURLOPT_PROTOCOLS_STR.
  const auto unknown = static_cast<CURLoption>(CURLOPTTYPE_STRINGPOINT + 9999);
  for (const Case& c : std::vector<Case>{
           {"as this build sets it", [](CURL* curl) { allowOnlyHttp(curl); }},
           {"CURLOPT_PROTOCOLS_STR", [](CURL* curl) { allowOnlyHttp(curl, CURLOPT_PROTOCOLS_STR); }},
           {"libcurl before 7.85", [&](CURL* curl) { allowOnlyHttp(curl, unknown); }}}) {
    Handle curl(curl_easy_init(), curl_easy_cleanup);
    ASSERT_TRUE(curl);
    c.limit(curl.get());
    EXPECT_EQ(transfer(curl.get(), "file:///dev/null"), CURLE_UNSUPPORTED_PROTOCOL) << c.name;
    // Nothing listens on port 1: HTTP is allowed, and fails only at connecting.
    EXPECT_EQ(transfer(curl.get(), "http://127.0.0.1:1/"), CURLE_COULDNT_CONNECT) << c.name;
  }

  // Only "unknown option" means an older library; any other refusal is reported, not worked around.
  Handle curl(curl_easy_init(), curl_easy_cleanup);
  ASSERT_TRUE(curl);
  EXPECT_THROW(allowOnlyHttp(curl.get(), CURLOPT_HTTP_VERSION), TransportError);
}

}  // namespace
}  // namespace lomars
