#include "storage/service_settings.h"

#include <gtest/gtest.h>

#include "errors.h"

namespace lomars {
namespace {

const std::string goodUrl = "https://abcdefghijklmnop.supabase.co";

TEST(CheckSettings, RefusesAKeyWithAControlCharacterWithoutShowingIt) {
  for (const std::string& key : {std::string("secret\r\nX-Injected: yes"), std::string("secret\n"),
                                 std::string("secret\0tail", 11), std::string("\x01secret"),
                                 std::string("sec\tret"), std::string("secret\x1f"), std::string("secret\x7f")}) {
    try {
      checkSettings({goodUrl, key, {}});
      ADD_FAILURE() << "key accepted: " << ::testing::PrintToString(key);
    } catch (const SettingError& e) {
      EXPECT_STREQ(e.what(), "SUPABASE_ANON_KEY contains a control character");
    }
  }
}

TEST(CheckSettings, AcceptsKeysOfPrintableAndNonAsciiBytes) {
  for (const std::string& key : {std::string("eyJhbGciOiJIUzI1NiJ9.eyJyb2xlIjoiYW5vbiJ9.c2ln"),
                                 std::string("with space ~!@#$%^&*()"), std::string("caf\xc3\xa9 \x80\xff")})
    EXPECT_NO_THROW(checkSettings({goodUrl, key, {}})) << key;
}

TEST(CheckSettings, RefusesAUserNameOrPasswordInTheUrl) {
  for (const char* url : {"https://user:secretpw@abc.supabase.co", "https://user@abc.supabase.co",
                          "http://:pw@127.0.0.1:54321", "https://user:pa/ss@abc.supabase.co",
                          "user:secretpw@abc.supabase.co"}) {
    try {
      checkSettings({url, "key", {}});
      ADD_FAILURE() << "URL accepted: " << url;
    } catch (const SettingError& e) {
      EXPECT_STREQ(e.what(), "SUPABASE_URL must not contain a user name or password");
    }
  }
  for (const std::string& url : {goodUrl, std::string("http://127.0.0.1:54321"), std::string("https://host/prefix%40x")})
    EXPECT_NO_THROW(checkSettings({url, "key", {}})) << url;
}

// Object names are appended to the URL's path; a query or fragment would swallow them all.
TEST(CheckSettings, RefusesAQueryOrFragmentInTheUrl) {
  for (const char* url : {"https://abc.supabase.co?", "https://abc.supabase.co/?token=secret",
                          "https://abc.supabase.co#", "https://abc.supabase.co/#frag", "http://127.0.0.1:54321/x?y#z",
                          "https://abc.supabase.co/%3F?"}) {
    try {
      checkSettings({url, "key", {}});
      ADD_FAILURE() << "URL accepted: " << url;
    } catch (const SettingError& e) {
      EXPECT_STREQ(e.what(), "SUPABASE_URL must not contain a query or fragment (\"?\" or \"#\")");
    }
  }
  // Percent-encoded, they are part of the path.
  for (const char* url : {"https://host/prefix%3Fx", "https://host/prefix%23x"})
    EXPECT_NO_THROW(checkSettings({url, "key", {}})) << url;
  // A password is the graver fault and is named first.
  try {
    checkSettings({"https://u:p@host/?q", "key", {}});
    ADD_FAILURE();
  } catch (const SettingError& e) {
    EXPECT_STREQ(e.what(), "SUPABASE_URL must not contain a user name or password");
  }
}

TEST(CheckSettings, AMissingSettingIsNamedFirst) {
  struct Case {
    ServiceSettings settings;
    std::string message;
  };
  for (const Case& c : std::vector<Case>{{{"", "", {}}, "SUPABASE_URL is not set"},
                                         {{"", "bad\nkey", {}}, "SUPABASE_URL is not set"},
                                         {{"https://u:p@host", "", {}}, "SUPABASE_ANON_KEY is not set"}}) {
    try {
      checkSettings(c.settings);
      ADD_FAILURE() << c.message;
    } catch (const SettingError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

}  // namespace
}  // namespace lomars
