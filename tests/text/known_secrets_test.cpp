#include "text/known_secrets.h"

#include <gtest/gtest.h>

#include "text/shown_text.h"

namespace lomars {
namespace {

using Texts = std::vector<std::string>;

// Every way of writing a proxy setting that libcurl accepts or quotes back: the user name and
// password come out as written and decoded, and nothing of the host does.
TEST(SecretsOfSetting, UserAndPasswordOfEveryShape) {
  struct Case {
    std::string setting;
    Texts userinfos, values;
  };
  for (const Case& c : std::vector<Case>{
           {"http://alice:s3cret@proxy.example:8080", {"alice:s3cret@"}, {"alice", "s3cret"}},
           {"socks5h://alice:s3cret@proxy:1080/", {"alice:s3cret@"}, {"alice", "s3cret"}},
           {"alice:s3cret@proxy.example:8080", {"alice:s3cret@"}, {"alice", "s3cret"}},
           {"http:/alice:s3cret@proxy.example:80800", {"alice:s3cret@"}, {"alice", "s3cret"}},
           {"HTTP:alice:s3cret@proxy.example:80800", {"alice:s3cret@"}, {"alice", "s3cret"}},
           {"//alice:s3cret@proxy.example:80800", {"alice:s3cret@"}, {"alice", "s3cret"}},
           {"htp:///alice:s3cret@proxy.example", {"alice:s3cret@"}, {"alice", "s3cret"}},
           // A line break, a space, "/", ":" or "@" in the password: the last "@" of the setting ends
           // it, and so, where they differ, does the last one before "/", "?" or "#".
           {"http://alice:s3cr3tPW\r@proxy.example:8080", {"alice:s3cr3tPW\r@"}, {"alice", "s3cr3tPW\r"}},
           {"http://alice:s3c ret\n@proxy.example:8080", {"alice:s3c ret\n@"}, {"alice", "s3c ret\n"}},
           {"alice:99999/PW@proxy.example:80800", {"alice:99999/PW@"}, {"alice", "99999/PW"}},
           {"http://alice:p@ss:w@proxy", {"alice:p@ss:w@"}, {"alice", "p@ss:w"}},
           {"http://alice:p@ss/w@proxy", {"alice:p@", "alice:p@ss/w@"}, {"alice", "p@ss/w"}},
           // Too short to be taken out of every word on its own: only as part of "user:password@".
           {"http://u:pw@proxy.example:8080", {"u:pw@"}, {}},
           {"http://bob:s3cret@proxy.example:8080", {"bob:s3cret@"}, {"s3cret"}},
           // Percent-encoded: both forms, since a message may quote either.
           {"http://al%69ce:s3%2Fcr%0d%@proxy", {"al%69ce:s3%2Fcr%0d%@", "alice:s3/cr\r%@"},
            {"al%69ce", "alice", "s3%2Fcr%0d%", "s3/cr\r%"}},
           // A user name alone, a password alone.
           {"http://alice@proxy", {"alice@"}, {"alice"}},
           {"http://:s3cret@proxy", {":s3cret@"}, {"s3cret"}},
           // No secret at all.
           {"http://proxy.example:8080", {}, {}},
           {"http://@proxy", {}, {}},
           {"http://:@proxy", {}, {}},
           {"https://abcdefghijklmnop.supabase.co", {}, {}},
           {"", {}, {}}}) {
    const KnownSecrets secrets = secretsOfSetting(c.setting);
    EXPECT_EQ(secrets.userinfos, c.userinfos) << c.setting;
    EXPECT_EQ(secrets.values, c.values) << c.setting;
  }
}

// libcurl sends a proxy's user name and password as Basic credentials, the base64 of "user:password"
// with each part percent-decoded; a page that lists the request's headers shows that form. Each
// reading of the setting has its own, and a "%" libcurl might read otherwise is covered as written.
TEST(SecretsOfSetting, BasicCredentialsInTheFormTheyAreSent) {
  struct Case {
    std::string setting;
    Texts sentForms;
  };
  for (const Case& c : std::vector<Case>{
           {"http://alice:s3cret@proxy.example:8080", {"YWxpY2U6czNjcmV0"}},  // alice:s3cret
           {"alice:s3cret@proxy.example:8080", {"YWxpY2U6czNjcmV0"}},
           // libcurl takes "HTTP:" for a scheme only before a slash: it sends HTTP:alice:s3cret.
           {"HTTP:alice:s3cret@proxy", {"YWxpY2U6czNjcmV0", "SFRUUDphbGljZTpzM2NyZXQ="}},
           // user:Qz7x@Wpass, then as written
           {"http://user:Qz7x%40Wpass@proxy", {"dXNlcjpRejd4QFdwYXNz", "dXNlcjpRejd4JTQwV3Bhc3M="}},
           {"http://alice@proxy", {"YWxpY2U6"}},  // alice: (libcurl sends an empty password)
           {"http://:s3cret@proxy", {"OnMzY3JldA=="}},  // :s3cret
           {"http://u:p@proxy", {"dTpw"}},      // u:p, however short
           {"http://alice:p@ss/w@proxy", {"YWxpY2U6cA==", "YWxpY2U6cEBzcy93"}},  // alice:p, alice:p@ss/w
           {"http://proxy.example:8080", {}},
           {"http://:@proxy", {}}}) {
    EXPECT_EQ(secretsOfSetting(c.setting).sentForms, c.sentForms) << c.setting;
  }
  const KnownSecrets secrets = secretsOfSetting("http://user:Qz7x%40Wpass@proxy");
  EXPECT_EQ(withoutSecrets("<pre>Proxy-Authorization: Basic dXNlcjpRejd4QFdwYXNz\nVia: 1.1 proxy</pre>", secrets),
            "<pre>Proxy-Authorization: Basic \nVia: 1.1 proxy</pre>");
}

TEST(WithoutEach, TakesOutEverySecretAndNothingElse) {
  struct Case {
    std::string text;
    Texts secrets;
    std::string kept;
  };
  for (const Case& c : std::vector<Case>{
           {"Unsupported proxy syntax in 'alice:s3cret@proxy.example:80800'", {"alice", "s3cret"},
            "Unsupported proxy syntax in ':@proxy.example:80800'"},
           {"pw\r\npw/@pw pw", {"pw"}, "\r\n/@ "},
           // A removal that brings a secret together is followed by that one's.
           {"aabb", {"ab"}, ""},
           {"xaababby", {"ab"}, "xy"},
           // Where secrets overlap, the one that ends first goes, the longest of those ending there.
           {"abcd", {"bc", "abc"}, "d"},
           {"abcd", {"abc", "cd"}, "d"},
           {"abcd", {"bcd", "ab"}, "cd"},
           {"abab", {"aba", "bab"}, "b"},
           // Bytes of any value, NUL included.
           {std::string("a\0b\xff" "c", 5), {std::string("\0b\xff", 3)}, "ac"},
           // The rest stays as it is.
           {"Invalid key: photo:v2@2x[draft].png", {"alice", "s3cret"}, "Invalid key: photo:v2@2x[draft].png"},
           {"text", {}, "text"},
           {"text", {""}, "text"},
           {"", {"a"}, ""}}) {
    EXPECT_EQ(withoutEach(c.text, c.secrets), c.kept) << c.text;
  }
}

TEST(WithoutSecrets, AUserinfoGoesWholeBeforeItsParts) {
  const KnownSecrets secrets = secretsOfSetting("alice:s3cret@proxy.example:80800");
  EXPECT_EQ(withoutSecrets("Unsupported proxy syntax in 'alice:s3cret@proxy.example:80800' (alice)", secrets),
            "Unsupported proxy syntax in 'proxy.example:80800' ()");
}

// The whole of a message's way to the output: the secrets go by value, other URLs lose their userinfo
// by shape, and what is left is one line.
TEST(ShownText, WithoutTheSettingsSecretsWhateverTheyHold) {
  struct Case {
    std::string setting, text, shown;
  };
  for (const Case& c : std::vector<Case>{
           {"http://alice:s3cr3tPW\r@proxy.example:8080",
            "Unsupported proxy syntax in 'http://alice:s3cr3tPW\r@proxy.example:8080'",
            "Unsupported proxy syntax in 'http://proxy.example:8080'"},
           {"http://alice:pa ss\n@proxy:1", "in 'http://alice:pa ss\n@proxy:1' and 'http://v:w@other:2'\nx",
            "in 'http://proxy:1' and 'http://other:2'\\<0A>x"},
           {"alice:99999/PW@proxy.example:80800", "Unsupported proxy syntax in 'alice:99999/PW@proxy.example:80800'",
            "Unsupported proxy syntax in 'proxy.example:80800'"},
           // Decoded by libcurl before it quotes: the decoded form goes too.
           {"http://alice:s3%0Acret@proxy", "login as alice with s3\ncret failed", "login as  with  failed"},
           // Once the shape-based clean-up has taken "x@" out, "p://q" stands whole: it goes too.
           {"http://u:p://q@proxy", "see p://x@q", "see "},
           // Short ones go with their URL, and leave every other word whole.
           {"http://u:p@proxy.example:80800", "Unsupported proxy syntax in 'http://u:p@proxy.example:80800'",
            "Unsupported proxy syntax in 'http://proxy.example:80800'"},
           {"http://alice:s3cret@proxy", "Invalid key: photo:v2@2x[draft].png", "Invalid key: photo:v2@2x[draft].png"}}) {
    EXPECT_EQ(shownText(c.text, secretsOfSetting(c.setting)), c.shown) << c.setting;
  }
}

}  // namespace
}  // namespace lomars

namespace lomars {
namespace {

// A front end's page may quote the key whole (an "apikey" header, "Bearer <key>") or its signature
// alone: both go, and every other word of the message stays.
TEST(SecretsOfSettings, TheKeyAndItsSignatureGoAndTheRestStays) {
  const std::string header = "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9";
  const std::string payload = "eyJyb2xlIjoiYW5vbiJ9";
  const std::string signature = "dGhlLXNpZ25hdHVyZS1vZi10aGUta2V5LTAxMjM0NTY3ODk";
  const std::string key = header + "." + payload + "." + signature;
  const KnownSecrets secrets = secretsOfSettings({"https://abc.supabase.co", "http://alice:s3cret@proxy"}, {key});
  struct Case {
    std::string text, shown;
  };
  for (const Case& c : std::vector<Case>{
           {"Invalid API key: " + key, "Invalid API key: "},
           {"<tr><td>Authorization</td><td>Bearer " + key + "</td></tr>", "<tr><td>Authorization</td><td>Bearer </td></tr>"},
           {"bad signature " + signature + " for role anon", "bad signature  for role anon"},
           // The header and payload of a key say nothing secret, and are the same for many keys.
           {"token " + header + "." + payload + " expired", "token " + header + "." + payload + " expired"},
           {"login as alice with s3cret failed", "login as  with  failed"}}) {
    EXPECT_EQ(shownText(c.text, secrets), c.shown) << c.text;
  }
}

TEST(SecretsOfSettings, AKeyOfAnyShapeGoesWholeAndOnlyAJwtsSignatureOnItsOwn) {
  struct Case {
    std::string key;
    Texts values;
  };
  for (const Case& c : std::vector<Case>{{"aaaa.bbbb.cccc", {"aaaa.bbbb.cccc", "cccc"}},
                                         {"plain-service-key", {"plain-service-key"}},
                                         {"a.b.c.d", {"a.b.c.d"}},
                                         {"aaaa.bbbb.", {"aaaa.bbbb."}},
                                         // Too short to take out of every word: a key of a letter or
                                         // two guards nothing.
                                         {"k", {}},
                                         {"aaaa.bbbb.cc", {"aaaa.bbbb.cc"}},
                                         {"", {}}}) {
    EXPECT_EQ(secretsOfSettings({}, {c.key}).values, c.values) << c.key;
  }
}

// A key too short to take out of every word still goes in the form the tool sends it in.
TEST(SecretsOfSettings, AShortKeyGoesAsItIsSent) {
  const KnownSecrets secrets = secretsOfSettings({}, {"k3y"});
  EXPECT_EQ(secrets.sentForms, Texts{"Bearer k3y"});
  EXPECT_EQ(shownText("Authorization: Bearer k3y; apikey: k3y (key k3y)", secrets),
            "Authorization: ; apikey: k3y (key k3y)");
  EXPECT_EQ(secretsOfSettings({}, {"k3y4"}).sentForms, Texts{});
}

}  // namespace
}  // namespace lomars
