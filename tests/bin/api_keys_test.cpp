// The project's key of either kind, from any of the variables that may hold it: a publishable or
// secret key goes in "apikey" alone, a JWT key as a bearer token too. The loopback server stands for
// the gateway, which takes a publishable or secret key and hands the service a token of its own.
#include <gtest/gtest.h>

#include "support/upload_fixture.h"

namespace lomars {
namespace {

using testing::Answer;
using testing::RecordedRequest;
using testing::ServerOptions;
using testing::UploadFixture;
using testing::headerValues;

constexpr const char* kPublishable = "sb_publishable_Qz7xWp3kLm9RtY2vBn4sDf_8hJk1";
constexpr const char* kSecret = "sb_secret_N7UlQ2xYt5Wm8Rp3Kv6Zs9Bd_4Hj0cFe";

using Variables = std::map<std::string, std::optional<std::string>>;

class ApiKeys : public UploadFixture {
 protected:
  ApiKeys() : UploadFixture(withNewKeys()) {}

  static ServerOptions withNewKeys() {
    ServerOptions options;
    options.apiKeys = {kPublishable, kSecret};
    return options;
  }

  // A run with the key variables `keys` alone: the fixture's SUPABASE_ANON_KEY only if it is one.
  testing::ToolResult runWithKeys(const std::vector<std::string>& args, const Variables& keys) {
    Variables env = {{"SUPABASE_ANON_KEY", std::nullopt}};
    for (const auto& [name, value] : keys) env[name] = value;
    testing::ToolResult r = run(args, env);
    for (const char* newKey : {kPublishable, kSecret}) {
      EXPECT_EQ(r.out.find(newKey), std::string::npos) << "a key leaked to stdout";
      EXPECT_EQ(r.err.find(newKey), std::string::npos) << "a key leaked to stderr";
    }
    return r;
  }
};

TEST_F(ApiKeys, EachKindOfKeyFromEachVariableStoresTheFileInItsOwnHeaders) {
  struct Case {
    std::string variable, key;
    bool bearer;  // a JWT: sent as "Authorization: Bearer" too
  };
  const std::vector<Case> cases = {{"SUPABASE_ANON_KEY", key, true},
                                   {"SUPABASE_ANON_KEY", kPublishable, false},
                                   {"SUPABASE_PUBLISHABLE_KEY", kPublishable, false},
                                   {"SUPABASE_SECRET_KEY", kSecret, false},
                                   {"SUPABASE_SECRET_KEY", key, true}};
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const std::string name = std::to_string(i) + ".txt";
    file(name, "bytes of case " + name);
    auto r = runWithKeys({name}, {{c.variable, c.key}});
    EXPECT_EQ(r.out, "Uploading " + name + "\nPositional arguments: [" + name + "]\nDone\n") << c.variable;
    EXPECT_EQ(r.status, 0) << c.variable << r.err;
    EXPECT_EQ(server.object(name), "bytes of case " + name) << c.variable;
    ASSERT_FALSE(server.requests().empty()) << c.variable;
    RecordedRequest request = server.requests().back();
    EXPECT_EQ(headerValues(request, "apikey"), std::vector<std::string>{c.key}) << c.variable;
    EXPECT_EQ(headerValues(request, "Authorization"),
              c.bearer ? std::vector<std::string>{"Bearer " + c.key} : std::vector<std::string>{})
        << c.variable;
  }
}

// The same key under several names is one key; keys that differ are never chosen between, as a
// secret key may do what a publishable one may not: the run stops before anything is sent, saying
// which variables disagree and showing neither key.
TEST_F(ApiKeys, VariablesServeTogetherOnlyWhenTheyHoldTheSameKey) {
  file("a.txt", "a");
  auto r = runWithKeys({"a.txt"}, {{"SUPABASE_ANON_KEY", kSecret}, {"SUPABASE_SECRET_KEY", kSecret}});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(headerValues(server.requests().back(), "apikey"), std::vector<std::string>{kSecret});
  const std::size_t connections = static_cast<std::size_t>(server.connections());

  const std::string differ = " hold different keys: set only one of them, or the same key in each\n";
  struct Case {
    Variables keys;
    std::string err;
  };
  for (const Case& c : std::vector<Case>{
           {{{"SUPABASE_ANON_KEY", key}, {"SUPABASE_SECRET_KEY", kSecret}},
            "lomars: SUPABASE_ANON_KEY and SUPABASE_SECRET_KEY" + differ},
           {{{"SUPABASE_PUBLISHABLE_KEY", kPublishable}, {"SUPABASE_SECRET_KEY", kSecret}},
            "lomars: SUPABASE_PUBLISHABLE_KEY and SUPABASE_SECRET_KEY" + differ},
           {{{"SUPABASE_ANON_KEY", kPublishable}, {"SUPABASE_PUBLISHABLE_KEY", kPublishable}, {"SUPABASE_SECRET_KEY", kSecret}},
            "lomars: SUPABASE_ANON_KEY, SUPABASE_PUBLISHABLE_KEY and SUPABASE_SECRET_KEY" + differ}}) {
    r = runWithKeys({"a.txt", "a.txt"}, c.keys);
    EXPECT_EQ(r.out, "Uploading a.txt\n");
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, 2);
    // Nothing is sent, so no key is needed: a run without paths goes on as ever.
    r = runWithKeys({}, c.keys);
    EXPECT_EQ(r.out, "Positional arguments: []\nDone\n");
    EXPECT_EQ(r.status, 0);
  }
  EXPECT_EQ(static_cast<std::size_t>(server.connections()), connections) << "nothing may be sent";
}

// A gateway's refusal or error page may quote the key it was sent; a publishable or secret key is
// left out of the line as a JWT key is, and the run goes on as after any refusal.
TEST_F(ApiKeys, ARefusalThatQuotesTheKeyNeverShowsIt) {
  file("a.txt", "a");
  file("b.txt", "b");
  file("c.txt", "c");
  server.queueAnswers({Answer{401, "application/json", std::string(R"({"message":"Invalid API key: )") + kSecret + R"("})", {}},
                       Answer{502, "text/html", std::string("<pre>apikey: ") + kSecret + "</pre>", {}}});
  auto r = runWithKeys({"a.txt", "b.txt", "c.txt"}, {{"SUPABASE_SECRET_KEY", kSecret}});
  EXPECT_EQ(r.out,
            "Uploading a.txt\nInvalid API key: \n"
            "Uploading b.txt\n<pre>apikey: </pre>\n"
            "Uploading c.txt\n"
            "Positional arguments: [a.txt, b.txt, c.txt]\nDone\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(server.object("c.txt"), "c");
}

// A setting read from a file keeps its final line break (a Kubernetes Secret made with --from-file, a
// .env written on Windows): no URL or key ends in one, so it is no part of the value.
TEST_F(ApiKeys, ALineBreakThatEndsTheUrlOrTheKeyIsNoPartOfIt) {
  file("a.txt", "a");
  auto r = runWithKeys({"a.txt"}, {{"SUPABASE_URL", server.baseUrl() + "\n"}, {"SUPABASE_ANON_KEY", kSecret + std::string("\r\n")}});
  EXPECT_EQ(r.out, "Uploading a.txt\nPositional arguments: [a.txt]\nDone\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(server.object("a.txt"), "a");
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(headerValues(server.requests().back(), "apikey"), std::vector<std::string>{kSecret});
}

}  // namespace
}  // namespace lomars
