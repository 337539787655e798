#include "text/display_url.h"

#include <gtest/gtest.h>

#include "errors.h"
#include "storage/answer.h"
#include "storage/names/object_url.h"
#include "http/http_client.h"
#include "http/url.h"

namespace lomars {
namespace {

TEST(WithoutUserinfo, TakesOutUserAndPasswordOnly) {
  struct Case {
    std::string url, shown;
  };
  for (const Case& c : std::vector<Case>{
           {"https://user:secretpw@127.0.0.1:1/storage/v1", "https://127.0.0.1:1/storage/v1"},
           {"https://user@host", "https://host"},
           {"https://:secretpw@host/", "https://host/"},
           {"https://@host/", "https://host/"},
           // The last "@" of the authority ends the userinfo, whichever a parser would pick.
           {"https://user:p@ss@host/x", "https://host/x"},
           {"HTTP+x.y-z://u:secretpw@host?q", "HTTP+x.y-z://host?q"},
           {"https://u:secretpw@host#f@g", "https://host#f@g"},
           // Malformed URLs, which are the ones that end up in error texts.
           {"https://u:secretpw@exa mple.com/a", "https://exa mple.com/a"},
           {"https:///u:secretpw@host/a", "https:///host/a"},
           {"u:secretpw@host/a", "host/a"},
           {"https:u:secretpw@host/a", "host/a"},
           // An "@" outside the authority is the object's name, not a password.
           {"https://host/storage/v1/object/lomar/me@home.txt", "https://host/storage/v1/object/lomar/me@home.txt"},
           {"https://host?u:p@x", "https://host?u:p@x"},
           {"https://host", "https://host"},
           {"", ""}}) {
    EXPECT_EQ(withoutUserinfo(c.url), c.shown) << c.url;
  }
}

TEST(WithoutCredentials, TakesUserinfoOutOfEveryUrlInAText) {
  struct Case {
    std::string text, shown;
  };
  for (const Case& c : std::vector<Case>{
           // libcurl's messages about a proxy setting it can't use, which quote the setting whole.
           {"Unsupported proxy syntax in 'http://alice:s3cretPW@proxy.example:80800'",
            "Unsupported proxy syntax in 'http://proxy.example:80800'"},
           {"Unsupported proxy scheme for 'htp://alice:s3cretPW@proxy.example:8080'",
            "Unsupported proxy scheme for 'htp://proxy.example:8080'"},
           {"Unsupported proxy syntax in 'http://alice:pa'ss@proxy.example:80800'",
            "Unsupported proxy syntax in 'http://proxy.example:80800'"},
           // A password with an unencoded "/" (no port can follow a colon so): the last "@" of the word.
           {"in 'http://u:p/ss@proxy:1'", "in 'http://proxy:1'"},
           {"in 'socks5h://u:p?ss@proxy:1080' and https://v:w@other/x", "in 'socks5h://proxy:1080' and https://other/x"},
           {"at=https://u:secretpw@host,next", "at=https://host,next"},
           {"https://host:abc def ghi", "https://host:abc def ghi"},
           {"x(http://u:p@h)", "x(http://h)"},
           // What is not a userinfo stays. Without "scheme://", or with white space in the password, only
           // the settings' own values tell a secret from the service's words (withoutSecrets): the
           // shape of "name:password@" alone would cut a file name out of a message.
           {"Invalid key: photo:v2@2x[draft].png", "Invalid key: photo:v2@2x[draft].png"},
           {"Unsupported proxy syntax in 'alice:s3cretPW@proxy.example:80800'",
            "Unsupported proxy syntax in 'alice:s3cretPW@proxy.example:80800'"},
           {"in 'http://u:p q@proxy:1' and 'http://v:w x@other:2'\nnext line me@x",
            "in 'http://u:p q@proxy:1' and 'http://v:w x@other:2'\nnext line me@x"},
           {"a,b:c@d,e=f:g@h x://y://z:w/ x://a:b/c", "a,b:c@d,e=f:g@h x://y://z:w/ x://a:b/c"},
           {"https://host/storage/v1/object/lomar/me@2x.png: failed", "https://host/storage/v1/object/lomar/me@2x.png: failed"},
           {"https://[::1]/a@b https://h:8080/a@b", "https://[::1]/a@b https://h:8080/a@b"},
           {"write to me@example.com", "write to me@example.com"},
           {"The resource already exists", "The resource already exists"},
           {"", ""}}) {
    EXPECT_EQ(withoutCredentials(c.text), c.shown) << c.text;
  }
}

// Every error text that names a URL shows it without its userinfo.
TEST(WithoutUserinfo, ErrorTextsNeverShowThePassword) {
  auto expectHidden = [](const std::string& text) {
    EXPECT_EQ(text.find("secretpw"), std::string::npos) << text;
    EXPECT_EQ(text.find("user"), std::string::npos) << text;
  };

  try {
    checkUrl("https://user:secretpw@exa mple.com/storage/v1/object/lomar/a.txt");
    ADD_FAILURE() << "a URL with a space in its host passed";
  } catch (const FormatError& e) {
    EXPECT_EQ(e.message.rfind("Invalid URL https://exa mple.com/storage/v1/object/lomar/a.txt: ", 0), 0u)
        << e.message;
    expectHidden(e.message);
    expectHidden(e.source);
  }

  HttpResponse response;
  response.url = "https://user:secretpw@abc.supabase.co/storage/v1/object/lomar/a.png";
  response.headers.set("content-type", "application/json");
  response.status = 200;
  response.body = "<html>";
  try {
    objectKeyFrom(response, {});
    ADD_FAILURE() << "HTML taken for JSON";
  } catch (const FormatError& e) {
    EXPECT_EQ(e.message, "The answer from https://abc.supabase.co/storage/v1/object/lomar/a.png is not valid JSON.");
  }
  response.body = R"({"Id":"1"})";
  try {
    objectKeyFrom(response, {});
    ADD_FAILURE() << "an answer without Key accepted";
  } catch (const AnswerError& e) {
    EXPECT_EQ(std::string(e.what()),
              "https://abc.supabase.co/storage/v1/object/lomar/a.png: malformed answer (HTTP 200): no text member \"Key\"");
  }

  // Nothing listens on port 1 of the loopback address: the connection is refused at once.
  HttpRequest request;
  request.method = "GET";
  request.url = "http://user:secretpw@127.0.0.1:1/storage/v1/object/lomar/a.txt";
  HttpClient client;
  try {
    client.send(request);
    ADD_FAILURE() << "a connection to a closed port succeeded";
  } catch (const TransportError& e) {
    std::string text = e.what();
    EXPECT_EQ(text.rfind("http://127.0.0.1:1/storage/v1/object/lomar/a.txt: ", 0), 0u) << text;
    expectHidden(text);
  }
}

}  // namespace
}  // namespace lomars
