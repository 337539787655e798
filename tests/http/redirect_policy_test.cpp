/*
 * Pins down the decisions a client takes on a redirect: whether its status is followed, whether
 * the move to the new URL is a downgrade, and which headers may go along. The functions are called
 * directly on tables of statuses and URLs, so no request is sent. Each expectation prints its
 * status or URL, which tells the failing row.
 */
#include "http/redirect_policy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lomars {
namespace {

// 303 is refused because it asks for a GET of the new address, which would lose an upload's method
// and body.
TEST(RedirectPolicy, OnlyRedirectsThatKeepMethodAndBodyAreFollowed) {
  for (int status : {301, 302, 307, 308}) EXPECT_TRUE(isFollowedRedirect(status)) << status;
  for (int status : {0, 200, 201, 300, 303, 304, 305, 306, 309, 399, 400})
    EXPECT_FALSE(isFollowedRedirect(status)) << status;
}

// The scheme decides, not the port: https to port 80 is fine, http to port 443 isn't. From https,
// a target that doesn't parse counts as a downgrade too.
TEST(RedirectPolicy, LeavingHttpsIsADowngrade) {
  struct Case {
    std::string from, to;
    bool downgrade;
  };
  for (const Case& c : std::vector<Case>{
           {"https://abc.supabase.co/a", "http://abc.supabase.co/a", true},
           {"HTTPS://abc.supabase.co/a", "http://elsewhere.example:443/a", true},
           {"https://abc.supabase.co/a", "ftp://abc.supabase.co/a", true},
           {"https://abc.supabase.co/a", "not a url", true},
           {"https://abc.supabase.co/a", "HTTPS://elsewhere.example:80/a", false},
           {"http://127.0.0.1:8080/a", "http://127.0.0.1:8081/a", false},
           {"http://127.0.0.1:8080/a", "https://127.0.0.1:8443/a", false},
       })
    EXPECT_EQ(isDowngrade(c.from, c.to), c.downgrade) << c.from << " -> " << c.to;
}

TEST(RedirectPolicy, CredentialsStayWithTheirOrigin) {
  const std::string home = "https://abc.supabase.co/storage/v1/object/lomar/a.png";
  struct Case {
    std::string to;
    bool kept;
  };
  for (const Case& c : std::vector<Case>{
           {"https://abc.supabase.co/storage/v1/object/lomar/b.png", true},
           {"https://ABC.Supabase.CO:443/elsewhere?x#y", true},
           {"https://user:pw@abc.supabase.co/a", true},
           {"https://abc.supabase.co:8443/storage/v1/object/lomar/a.png", false},
           {"http://abc.supabase.co/storage/v1/object/lomar/a.png", false},
           {"https://abc.supabase.co.evil.example/storage/v1/object/lomar/a.png", false},
           {"https://def.supabase.co/storage/v1/object/lomar/a.png", false},
           {"not a url", false},
       }) {
    HeaderMap headers;
    headers.set("Authorization", "Bearer k");
    headers.set("apikey", "k");
    headers.set("X-Client-Info", "lomars/test");
    // The names differ in letter case from those set above, so the rows that drop them also prove
    // that case is ignored. X-Client-Info isn't listed and has to survive every move.
    dropOriginBoundHeaders(headers, {"authorization", "APIKEY"}, home, c.to);
    EXPECT_EQ(headers.contains("authorization"), c.kept) << c.to;
    EXPECT_EQ(headers.contains("apikey"), c.kept) << c.to;
    EXPECT_EQ(headers.get("x-client-info"), "lomars/test") << c.to;
  }
}

}  // namespace
}  // namespace lomars
