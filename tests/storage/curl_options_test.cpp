/*
 * Checks that the wrappers around libcurl's option and information calls turn a refusal into a
 * TransportError whose text names what was refused, and don't throw when libcurl accepts. One easy
 * handle serves the whole test and nothing is transferred.
 */
#include "storage/curl_options.h"

#include <gtest/gtest.h>

#include <memory>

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

  // Starting at -1 shows that getInfo really wrote the value: libcurl gives 0 while no response
  // has come.
  long code = -1;
  EXPECT_NO_THROW(getInfo(curl.get(), CURLINFO_RESPONSE_CODE, "CURLINFO_RESPONSE_CODE", &code));
  EXPECT_EQ(code, 0);
  try {
    // The name is passed as text because the message has to show it.
    getInfo(curl.get(), static_cast<CURLINFO>(CURLINFO_LONG + 9999), "CURLINFO_NOT_THERE", &code);
    ADD_FAILURE() << "an unknown information went unnoticed";
  } catch (const TransportError& e) {
    EXPECT_NE(std::string(e.what()).find("cannot tell CURLINFO_NOT_THERE: "), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace lomars
