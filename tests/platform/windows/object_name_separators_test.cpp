// Object names from Windows paths, run under wine: "\" separates as "/" does.
#include <gtest/gtest.h>

#include "errors.h"
#include "storage/names/object_url.h"
#include "storage/names/resolved_name.h"

namespace lomars {
namespace {

TEST(WindowsPaths, BackslashesSeparateSegments) {
  // Segments "." and ".." are resolved, while a leading separator is kept: "\\rooted.txt" gives
  // two slashes after the bucket, one from the URL and one from the path.
  struct Case {
    const char* path;
    const char* url;
  } cases[] = {
      {"sub\\b.txt", "S/object/lomar/sub/b.txt"},
      {"sub/mixed\\b.txt", "S/object/lomar/sub/mixed/b.txt"},
      {".\\a.png", "S/object/lomar/a.png"},
      {"sub\\..\\b.txt", "S/object/lomar/b.txt"},
      {"C:\\Users\\me\\a.png", "S/object/lomar/C:/Users/me/a.png"},
      {"\\\\server\\share\\a.png", "S/object/lomar///server/share/a.png"},   // //server/share/a.png
      {"\\rooted.txt", "S/object/lomar//rooted.txt"},
  };
  for (const Case& c : cases) EXPECT_EQ(objectUrl("S", "lomar", ResolvedName(c.path)), c.url) << c.path;
}

TEST(WindowsPaths, ParentSegmentsAreRefusedAsOnLinux) {
  // Each path climbs above its starting folder: in "a\\..\\..\\x.png" the first ".." cancels "a"
  // and the second has nothing left to cancel.
  for (const char* path : {"..\\x.png", "a\\..\\..\\x.png", "..", "a/..\\..\\x"}) {
    EXPECT_THROW(ResolvedName{path}, PathError) << path;
  }
  // A ".." that stays inside is accepted, but it is still reported after the local path has shrunk
  // to "b".
  EXPECT_TRUE(ResolvedName("a\\..\\b").hadParentSegment());
  EXPECT_EQ(ResolvedName("a\\..\\b").localPath(), "b");
}

}  // namespace
}  // namespace lomars
