#include "storage/names/object_url.h"

#include <gtest/gtest.h>

#include "errors.h"

namespace lomars {
namespace {

const std::string storage = "https://abc.supabase.co/storage/v1";

struct Case {
  std::string path;
  std::string urlPath;  // what follows storage + "/object/lomar"
};

class ObjectUrlTable : public ::testing::TestWithParam<Case> {};

TEST_P(ObjectUrlTable, EncodesAndNormalisesThePath) {
  EXPECT_EQ(objectUrl(storage, "lomar", ResolvedName(GetParam().path)), storage + "/object/lomar" + GetParam().urlPath);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ObjectUrlTable,
    ::testing::Values(
        Case{"a.png", "/a.png"},
        Case{"docs/report.pdf", "/docs/report.pdf"},
        Case{"my photos/a.png", "/my%20photos/a.png"},
        Case{"say \"hi\".txt", "/say%20%22hi%22.txt"},
        Case{"line\nbreak\r.txt", "/line%0Abreak%0D.txt"},
        Case{"héllo.txt", "/h%C3%A9llo.txt"},
        Case{"back\\slash", "/back%5Cslash"},
        // "?" and "#" would start a query or a fragment and cut the name short.
        Case{"a.png?v=1", "/a.png%3Fv=1"},
        Case{"a#1", "/a%231"},
        // "%" is sent as itself, so no name is ever decoded into a different one.
        Case{"100%.txt", "/100%25.txt"},
        Case{"a%20b", "/a%2520b"},
        Case{"keep!$&'()*+,;=:@-._~", "/keep!$&'()*+,;=:@-._~"},
        Case{"", "/"},
        Case{"./a.png", "/a.png"},
        Case{"a/./b/../c.png", "/a/c.png"},
        Case{"a/b/..", "/a/"},
        Case{"a/.", "/a/"},
        Case{"a/..", "/"},
        Case{"/home/u/a.png", "//home/u/a.png"},
        Case{"/../a.png", "/a.png"},
        Case{"a//b", "/a//b"},
        Case{"...", "/..."},
        Case{"..a/b..", "/..a/b.."}));

TEST(ObjectUrl, BaseUrlIsUsedAsWritten) {
  // A trailing slash in the base URL is kept: paths are appended to it as text.
  EXPECT_EQ(objectUrl("http://127.0.0.1:54321//storage/v1", "lomar", ResolvedName("a")),
            "http://127.0.0.1:54321//storage/v1/object/lomar/a");
}

}  // namespace
}  // namespace lomars
