/*
 * Checks that HeaderMap keeps unique names in the order they were first set: setting a name again
 * in another case replaces only its value, and lookup and removal ignore case too.
 */
#include "storage/header_map.h"

#include <gtest/gtest.h>

namespace lomars {
namespace {

TEST(HeaderMap, NamesIgnoreCaseAndKeepFirstSpellingAndPlace) {
  HeaderMap h;
  h.set("X-Client-Info", "a");
  h.set("x-upsert", "false");
  h.set("x-client-info", "b");
  ASSERT_EQ(h.size(), 2u);
  EXPECT_EQ(h.entries()[0], (HeaderMap::Entry{"X-Client-Info", "b"}));
  EXPECT_EQ(h.entries()[1], (HeaderMap::Entry{"x-upsert", "false"}));
  EXPECT_EQ(h.get("X-UPSERT"), "false");
  EXPECT_FALSE(h.contains("upsert"));
  h.remove("X-CLIENT-INFO");
  ASSERT_EQ(h.size(), 1u);
  EXPECT_EQ(h.entries()[0].first, "x-upsert");
}

}  // namespace
}  // namespace lomars
