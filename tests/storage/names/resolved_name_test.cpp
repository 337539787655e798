#include "storage/names/resolved_name.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "errors.h"

namespace lomars {
namespace {

TEST(ResolvedName, RefusesPathsThatClimbOutOfTheBucket) {
  for (std::string path : {"../x.png", "a/../../x", "..", "./..", "a/b/../../../c"}) {
    try {
      ResolvedName name(path);
      ADD_FAILURE() << path << " was accepted";
    } catch (const PathError& e) {
      EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
  }
}

TEST(ResolvedName, IsTheObjectsNameAsALocalPath) {
  struct Resolved {
    std::string path, resolved;
    bool parent;  // has a ".." segment
  };
  for (const Resolved& c : std::vector<Resolved>{{"a.png", "a.png", false},
                                                 {"./a.png", "a.png", false},
                                                 {"link/../b.png", "b.png", true},
                                                 {"a/./b/../c.png", "a/c.png", true},
                                                 {"/a/../b", "/b", true},
                                                 {"/home/u/a.png", "/home/u/a.png", false},
                                                 // an empty segment is a segment of the name, so ".." drops it
                                                 {"a//../b", "a/b", true},
                                                 {"..a/b../...", "..a/b../...", false},
                                                 {"a/..", "", true},
                                                 {"a/b/..", "a/", true}}) {
    EXPECT_EQ(ResolvedName(c.path).localPath(), c.resolved) << c.path;
    EXPECT_EQ(ResolvedName(c.path).hadParentSegment(), c.parent) << c.path;
  }
  EXPECT_THROW(ResolvedName("a/../../b"), PathError);
}

}  // namespace
}  // namespace lomars
