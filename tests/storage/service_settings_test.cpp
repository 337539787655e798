#include "storage/service_settings.h"

#include <gtest/gtest.h>

#include "errors.h"

namespace lomars {
namespace {

const std::string goodUrl = "https://abcdefghijklmnop.supabase.co";

// Settings with `key` as SUPABASE_ANON_KEY (empty: no key set).
ServiceSettings settingsOf(const std::string& url, const std::string& key) {
  ServiceSettings settings{url, {}, {}};
  if (!key.empty()) settings.keys.push_back({"SUPABASE_ANON_KEY", key});
  return settings;
}

// The message checkSettings throws; empty when it accepts them.
std::string refusalOf(const ServiceSettings& settings) {
  try {
    checkSettings(settings);
    return {};
  } catch (const SettingError& e) {
    return e.what();
  }
}

TEST(CheckSettings, RefusesAKeyWithAControlCharacterWithoutShowingIt) {
  for (const std::string& key : {std::string("secret\r\nX-Injected: yes"), std::string("secret\n"),
                                 std::string("secret\0tail", 11), std::string("\x01secret"),
                                 std::string("sec\tret"), std::string("secret\x1f"), std::string("secret\x7f")}) {
    try {
      checkSettings(settingsOf(goodUrl, key));
      ADD_FAILURE() << "key accepted: " << ::testing::PrintToString(key);
    } catch (const SettingError& e) {
      EXPECT_STREQ(e.what(), "SUPABASE_ANON_KEY contains a control character");
    }
  }
}

TEST(CheckSettings, AcceptsKeysOfPrintableAndNonAsciiBytes) {
  for (const std::string& key : {std::string("eyJhbGciOiJIUzI1NiJ9.eyJyb2xlIjoiYW5vbiJ9.c2ln"),
                                 std::string("with space ~!@#$%^&*()"), std::string("caf\xc3\xa9 \x80\xff")})
    EXPECT_NO_THROW(checkSettings(settingsOf(goodUrl, key))) << key;
}

TEST(CheckSettings, RefusesAUserNameOrPasswordInTheUrl) {
  for (const char* url : {"https://user:secretpw@abc.supabase.co", "https://user@abc.supabase.co",
                          "http://:pw@127.0.0.1:54321", "https://user:pa/ss@abc.supabase.co",
                          "user:secretpw@abc.supabase.co"}) {
    try {
      checkSettings(settingsOf(url, "key"));
      ADD_FAILURE() << "URL accepted: " << url;
    } catch (const SettingError& e) {
      EXPECT_STREQ(e.what(), "SUPABASE_URL must not contain a user name or password");
    }
  }
  for (const std::string& url : {goodUrl, std::string("http://127.0.0.1:54321"), std::string("https://host/prefix%40x")})
    EXPECT_NO_THROW(checkSettings(settingsOf(url, "key"))) << url;
}

// Object names are appended to the URL's path; a query or fragment would swallow them all.
TEST(CheckSettings, RefusesAQueryOrFragmentInTheUrl) {
  for (const char* url : {"https://abc.supabase.co?", "https://abc.supabase.co/?token=secret",
                          "https://abc.supabase.co#", "https://abc.supabase.co/#frag", "http://127.0.0.1:54321/x?y#z",
                          "https://abc.supabase.co/%3F?"}) {
    try {
      checkSettings(settingsOf(url, "key"));
      ADD_FAILURE() << "URL accepted: " << url;
    } catch (const SettingError& e) {
      EXPECT_STREQ(e.what(), "SUPABASE_URL must not contain a query or fragment (\"?\" or \"#\")");
    }
  }
  // Percent-encoded, they are part of the path.
  for (const char* url : {"https://host/prefix%3Fx", "https://host/prefix%23x"})
    EXPECT_NO_THROW(checkSettings(settingsOf(url, "key"))) << url;
  // A password is the graver fault and is named first.
  try {
    checkSettings(settingsOf("https://u:p@host/?q", "key"));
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
  const std::string noKey =
      "no key is set (SUPABASE_ANON_KEY, SUPABASE_PUBLISHABLE_KEY or SUPABASE_SECRET_KEY)";
  for (const Case& c : std::vector<Case>{{settingsOf("", ""), "SUPABASE_URL is not set"},
                                         {settingsOf("", "bad\nkey"), "SUPABASE_URL is not set"},
                                         {settingsOf("https://u:p@host", ""), noKey}}) {
    try {
      checkSettings(c.settings);
      ADD_FAILURE() << c.message;
    } catch (const SettingError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

// Any one of the key's variables serves, and so does the same key under several; keys that differ
// stop the run, since a secret key and a publishable one are not alike in what they may do. No message
// shows a key, and one about a key names the variable it came from.
TEST(CheckSettings, TheKeyVariablesServeAloneOrAgreeing) {
  const std::string differ = " hold different keys: set only one of them, or the same key in each";
  struct Case {
    std::vector<KeySetting> keys;
    std::string key;      // what a request carries, when accepted
    std::string refusal;  // when refused
  };
  for (const Case& c : std::vector<Case>{
           {{{"SUPABASE_ANON_KEY", "eyJ.eyJ.sig"}}, "eyJ.eyJ.sig", ""},
           {{{"SUPABASE_PUBLISHABLE_KEY", "sb_publishable_abc"}}, "sb_publishable_abc", ""},
           {{{"SUPABASE_SECRET_KEY", "sb_secret_abc"}}, "sb_secret_abc", ""},
           {{{"SUPABASE_ANON_KEY", "sb_publishable_abc"}, {"SUPABASE_PUBLISHABLE_KEY", "sb_publishable_abc"}},
            "sb_publishable_abc",
            ""},
           {{{"SUPABASE_ANON_KEY", "same"}, {"SUPABASE_PUBLISHABLE_KEY", "same"}, {"SUPABASE_SECRET_KEY", "same"}},
            "same",
            ""},
           {{{"SUPABASE_ANON_KEY", "sb_publishable_abc"}, {"SUPABASE_SECRET_KEY", "sb_secret_xyz"}},
            "",
            "SUPABASE_ANON_KEY and SUPABASE_SECRET_KEY" + differ},
           {{{"SUPABASE_PUBLISHABLE_KEY", "sb_publishable_abc"}, {"SUPABASE_SECRET_KEY", "sb_publishable_abd"}},
            "",
            "SUPABASE_PUBLISHABLE_KEY and SUPABASE_SECRET_KEY" + differ},
           {{{"SUPABASE_ANON_KEY", "sb_publishable_abc"},
             {"SUPABASE_PUBLISHABLE_KEY", "sb_publishable_abc"},
             {"SUPABASE_SECRET_KEY", "sb_secret_xyz"}},
            "",
            "SUPABASE_ANON_KEY, SUPABASE_PUBLISHABLE_KEY and SUPABASE_SECRET_KEY" + differ},
           {{{"SUPABASE_SECRET_KEY", "sb_secret_\x1b[2Jxyz"}}, "", "SUPABASE_SECRET_KEY contains a control character"},
           {{{"SUPABASE_PUBLISHABLE_KEY", "a\tb"}, {"SUPABASE_SECRET_KEY", "a\tb"}},
            "",
            "SUPABASE_PUBLISHABLE_KEY contains a control character"}}) {
    ServiceSettings settings{goodUrl, c.keys, {}};
    EXPECT_EQ(refusalOf(settings), c.refusal) << c.keys.front().value;
    if (c.refusal.empty()) {
      EXPECT_EQ(checkSettings(settings), c.key);
    }
    // A URL left unset is still named first.
    settings.baseUrl = "";
    EXPECT_EQ(refusalOf(settings), "SUPABASE_URL is not set");
  }
}

TEST(IsOpaqueKey, TheKeysTheServiceIssuesNowAndNoOthers) {
  for (const char* key : {"sb_publishable_abcDEF123", "sb_secret_abcDEF123", "sb_"}) EXPECT_TRUE(isOpaqueKey(key)) << key;
  for (const char* key : {"eyJhbGciOiJIUzI1NiJ9.eyJyb2xlIjoiYW5vbiJ9.c2ln", "SB_SECRET_abc", " sb_secret_abc",
                          "xsb_publishable", "sb", ""})
    EXPECT_FALSE(isOpaqueKey(key)) << key;
}

}  // namespace
}  // namespace lomars
