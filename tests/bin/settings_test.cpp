// Settings that would be unsafe to use stop the run before anything is sent, and a password that
// reaches a URL some other way is never printed.
#include <gtest/gtest.h>

#include "support/upload_fixture.h"

namespace lomars {
namespace {

using testing::Answer;
using testing::UploadFixture;

class Settings : public UploadFixture {
 protected:
  void SetUp() override {
    file("a.txt", "a");
    file("b.txt", "b");
  }

  void expectNotShown(const testing::ToolResult& r, const std::string& secret) {
    EXPECT_EQ(r.out.find(secret), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find(secret), std::string::npos) << r.err;
  }
};

// Refused where a missing setting is: after the path's line and the file's checks, before any
// connection; the secret part shows in no output.
TEST_F(Settings, UnusableSettingStopsTheRunBeforeAnythingIsSent) {
  const std::string hostPort = server.baseUrl().substr(std::string("https://").size());
  const std::string badKey = "lomars: SUPABASE_ANON_KEY contains a control character\n";
  const std::string badUrl = "lomars: SUPABASE_URL must not contain a user name or password\n";
  const std::string queryUrl = "lomars: SUPABASE_URL must not contain a query or fragment (\"?\" or \"#\")\n";
  struct Case {
    std::string url, key, err, secret;
  };
  for (const Case& c : std::vector<Case>{
           {server.baseUrl(), "secret-one\r\nX-Injected: yes", badKey, "secret-one"},
           {server.baseUrl(), "secret-two\r\n\r\nGET /smuggled HTTP/1.1\r\nHost: x", badKey, "secret-two"},
           {server.baseUrl(), "secret-three\x7f", badKey, "secret-three"},
           {server.baseUrl(), "\tsecret-four", badKey, "secret-four"},
           {"https://user:secretpw@" + hostPort, key, badUrl, "secretpw"},
           {server.baseUrl() + "/?token=secret-five", key, queryUrl, "secret-five"},
           {server.baseUrl() + "#secret-six", key, queryUrl, "secret-six"}}) {
    auto r = run({"a.txt", "b.txt"}, {{"SUPABASE_URL", c.url}, {"SUPABASE_ANON_KEY", c.key}});
    EXPECT_EQ(r.out, "Uploading a.txt\n");
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, 2);
    expectNotShown(r, c.secret);

    // An unreadable file is still reported as such first.
    r = run({"missing.txt", "a.txt"}, {{"SUPABASE_URL", c.url}, {"SUPABASE_ANON_KEY", c.key}});
    EXPECT_EQ(r.err, "lomars: cannot read missing.txt: No such file or directory\n");
    EXPECT_EQ(r.status, 2);
    expectNotShown(r, c.secret);
  }
  EXPECT_EQ(server.connections(), 0) << "nothing may be sent with an unusable setting";
}

// A base URL that doesn't parse is quoted in its message, as one line: a control character in it (a
// stray line break inside the value, an escape sequence) is shown escaped, never written out.
TEST_F(Settings, AnUnparsableUrlIsQuotedAsOneLine) {
  for (const std::string& tail : {std::string("/x\n y"), std::string("/x\x1b[31mred"), std::string("/x\r y")}) {
    auto r = run({"a.txt", "b.txt"}, {{"SUPABASE_URL", server.baseUrl() + tail}});
    std::string shown = tail;
    for (auto [from, to] : {std::pair<std::string, std::string>{"\n", "\\<0A>"}, {"\x1b", "\\<1B>"}, {"\r", "\\<0D>"}})
      if (auto at = shown.find(from); at != std::string::npos) shown.replace(at, from.size(), to);
    // libcurl's reason, between the URL and the usage, is worded differently by each release.
    const std::string start = "Uploading a.txt\nInvalid URL " + server.baseUrl() + shown + "/storage/v1/object/lomar/a.txt: ";
    const std::string end = ".\n\n" + testing::usageLines + "Done\n";
    ASSERT_GT(r.out.size(), start.size() + end.size()) << r.out;
    EXPECT_EQ(r.out.substr(0, start.size()), start);
    EXPECT_EQ(r.out.substr(r.out.size() - end.size()), end);
    const std::string reason = r.out.substr(start.size(), r.out.size() - start.size() - end.size());
    EXPECT_EQ(reason.find_first_of("\r\n\x1b"), std::string::npos) << reason;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 2);
  }
  EXPECT_EQ(server.connections(), 0);
}

// A redirect may name a URL with a password; the errors about it show the URL without one.
TEST_F(Settings, PasswordInARedirectIsNeverPrinted) {
  const std::string hostPort = server.baseUrl().substr(std::string("https://").size());
  const std::string route = "/storage/v1/object/lomar/a.txt";
  auto redirect = [&](const std::string& to) { return Answer{307, "", "", {{"Location", to}}}; };

  // Nothing listens on port 1 of the loopback address.
  server.queueAnswers({redirect("https://user:secretpw@127.0.0.1:1" + route)});
  auto r = run({"a.txt", "b.txt"});
  EXPECT_EQ(r.out, "Uploading a.txt\n");
  EXPECT_EQ(r.err.rfind("lomars: https://127.0.0.1:1" + route + ": ", 0), 0u) << r.err;
  EXPECT_EQ(r.status, 2);
  expectNotShown(r, "secretpw");

  // Refused as a downgrade, and named in the refusal without the password.
  server.queueAnswers({redirect("http://user:secretpw@127.0.0.1:1" + route)});
  r = run({"a.txt", "b.txt"});
  EXPECT_EQ(r.err, "lomars: " + server.baseUrl() + route +
                       ": refusing to follow a redirect from https to http (http://127.0.0.1:1" + route + ")\n");
  EXPECT_EQ(r.status, 2);
  expectNotShown(r, "secretpw");

  server.queueAnswers({redirect("https://user:secretpw@" + hostPort + route),
                       Answer{200, "application/json", R"({"Id":"1"})", {}}});
  r = run({"a.txt", "b.txt"});
  EXPECT_EQ(r.out, "Uploading a.txt\n");
  EXPECT_EQ(r.err, "lomars: " + server.baseUrl() + route + ": malformed answer (HTTP 200): no text member \"Key\"\n");
  EXPECT_EQ(r.status, 2);
  expectNotShown(r, "secretpw");

  server.queueAnswers({redirect("https://user:secretpw@" + hostPort + route),
                       Answer{200, "application/json", "<html>", {}}});
  r = run({"a.txt", "b.txt"});
  EXPECT_EQ(r.out, "Uploading a.txt\nThe answer from " + server.baseUrl() + route + " is not valid JSON.\n\n" +
                       testing::usageLines + "Done\n");
  EXPECT_EQ(r.status, 2);
  expectNotShown(r, "secretpw");
}

// A front end may quote the request's credentials back: a gateway's 401 naming the key it refused, an
// error page that lists the request's headers. The key, and its signature on its own, are left out
// of the line; the rest of the service's words are printed as they came.
TEST_F(Settings, TheKeyIsLeftOutOfWhateverAnAnswerQuotes) {
  const std::string keyText = key;
  const std::string signature = keyText.substr(keyText.rfind('.') + 1);
  server.queueAnswers(
      {Answer{401, "application/json", R"({"message":"Invalid API key: )" + keyText + R"x( (role anon)"})x", {}},
       Answer{502, "text/html",
              "<html><body><h1>502 Bad Gateway</h1><pre>apikey: " + keyText + "\nAuthorization: Bearer " + keyText +
                  "</pre></body></html>",
              {}},
       Answer{403, "application/json", R"({"message":"signature )" + signature + R"( does not match"})", {}}});
  file("c.txt", "c");
  auto r = run({"a.txt", "b.txt", "c.txt"});
  EXPECT_EQ(r.out,
            "Uploading a.txt\n"
            "Invalid API key:  (role anon)\n"
            "Uploading b.txt\n"
            "<html><body><h1>502 Bad Gateway</h1><pre>apikey: \\<0A>Authorization: Bearer </pre></body></html>\n"
            "Uploading c.txt\n"
            "signature  does not match\n"
            "Positional arguments: [a.txt, b.txt, c.txt]\nDone\n");
  EXPECT_EQ(r.status, 1);
  expectNotShown(r, signature);
}

}  // namespace
}  // namespace lomars
