/*
 * Checks that HeaderMap finds fields whatever their letter case while keeping them in order of
 * first insertion. Setting or appending changes a value in place, and removal closes the gap, so
 * lookups must follow the fields to their new positions.
 */
#include "http/header_map.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lomars {
namespace {

TEST(HeaderMap, NamesIgnoreCaseAndKeepFirstSpellingAndPlace) {
  HeaderMap h;
  h.set("X-Client-Info", "a");
  h.set("x-upsert", "false");
  // Replaces the value of the first entry; neither its spelling nor its place changes.
  h.set("x-client-info", "b");
  ASSERT_EQ(h.size(), 2u);
  EXPECT_EQ(h.entries()[0], (HeaderMap::Entry{"X-Client-Info", "b"}));
  EXPECT_EQ(h.entries()[1], (HeaderMap::Entry{"x-upsert", "false"}));
  EXPECT_EQ(h.get("X-UPSERT"), "false");
  // Names match whole, so the tail of "x-upsert" isn't found.
  EXPECT_FALSE(h.contains("upsert"));
  h.remove("X-CLIENT-INFO");
  ASSERT_EQ(h.size(), 1u);
  EXPECT_EQ(h.entries()[0].first, "x-upsert");
}

// Removing a field moves every later one: each must still be found, by any spelling, at its new place.
TEST(HeaderMap, FieldsAfterARemovedOneAreStillFound) {
  HeaderMap h;
  for (int i = 0; i < 5; ++i) h.set("X-Field-" + std::to_string(i), std::to_string(i));
  h.remove("x-field-1");
  h.set("X-FIELD-3", "three");
  h.set("x-new", "n");
  std::vector<HeaderMap::Entry> expected{
      {"X-Field-0", "0"}, {"X-Field-2", "2"}, {"X-Field-3", "three"}, {"X-Field-4", "4"}, {"x-new", "n"}};
  EXPECT_EQ(h.entries(), expected);
  EXPECT_EQ(h.get("x-field-4"), "4");
  EXPECT_FALSE(h.contains("X-Field-1"));
  h.remove("X-Field-0");
  // Removing an absent name leaves the map as it was.
  h.remove("absent");
  EXPECT_EQ(h.get("X-NEW"), "n");
  ASSERT_NE(h.find("x-field-2"), nullptr);
  EXPECT_EQ(*h.find("x-field-2"), "2");
  EXPECT_EQ(h.find("x-field-0"), nullptr);
}

TEST(HeaderMap, AppendJoinsToThePresentValueOrSets) {
  HeaderMap h;
  h.append("Vary", ",", "origin");
  // An empty value still makes the field present, so the later append adds the separator and gives
  // ",b".
  h.append("X-Other", ",", "");
  h.append("vary", ",", "accept");
  h.append("x-other", ",", "b");
  std::vector<HeaderMap::Entry> expected{{"Vary", "origin,accept"}, {"X-Other", ",b"}};
  EXPECT_EQ(h.entries(), expected);
}

}  // namespace
}  // namespace lomars
