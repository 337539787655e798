/*
 * Checks how URLs are judged and reduced: object URLs built from a base, a bucket and a name must
 * parse or raise FormatError, and an origin comes out in one normal form that can be compared as a
 * string.
 */
#include "http/url.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "errors.h"
#include "storage/names/object_url.h"
#include "storage/names/resolved_name.h"

namespace lomars {
namespace {

const std::string storage = "https://abc.supabase.co/storage/v1";

TEST(CheckUrl, UrlThatDoesNotParseIsAFormatError) {
  EXPECT_THROW(checkUrl(objectUrl("no scheme at all/storage/v1", "lomar", ResolvedName("a.png"))), FormatError);
  EXPECT_THROW(checkUrl(objectUrl("https://exa mple.com/storage/v1", "lomar", ResolvedName("a.png"))), FormatError);
  // A space, "?", "#" and "%" in an object's name must not break the URL, unlike the space in the
  // host above.
  EXPECT_NO_THROW(checkUrl(objectUrl(storage, "lomar", ResolvedName("a b/ü?#%.png"))));
}

// User and password, path, query and fragment are left out, and the port is always written. A URL
// that doesn't parse gives "", so two such URLs have equal origins.
TEST(OriginOf, SchemeHostAndPortWithDefaults) {
  struct Case {
    std::string url, origin;
  };
  for (const Case& c : std::vector<Case>{{"https://Example.COM/storage/v1", "https://example.com:443"},
                                         {"http://127.0.0.1/x", "http://127.0.0.1:80"},
                                         {"https://127.0.0.1:8443/a?b#c", "https://127.0.0.1:8443"},
                                         {"https://user:pw@host:1/", "https://host:1"},
                                         {"not a url", ""}})
    EXPECT_EQ(originOf(c.url), c.origin) << c.url;
}

}  // namespace
}  // namespace lomars
