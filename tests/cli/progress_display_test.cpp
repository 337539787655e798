#include "cli/progress_display.h"

#include <gtest/gtest.h>

namespace lomars {
namespace {

TEST(ProgressDisplay, LineShowsPathAmountsAndRate) {
  EXPECT_EQ(ProgressDisplay::lineText("video.mp4", 512u << 20, 1024u << 20, 2.0),
            "video.mp4  512.0 MiB / 1.0 GiB (50%)  256.0 MiB/s");
  EXPECT_EQ(ProgressDisplay::lineText("empty", 0, 0, 0.0), "empty  0 B / 0 B (100%)  0 B/s");
}

TEST(ProgressDisplay, LongPathsKeepTheirEnd) {
  std::string path = std::string(100, 'd') + "/the-file-name.bin";
  std::string line = ProgressDisplay::lineText(path, 1, 2, 1.0);
  EXPECT_EQ(line.rfind("...", 0), 0u);
  EXPECT_NE(line.find("/the-file-name.bin  "), std::string::npos);
  EXPECT_EQ(line.find("  "), 40u);
}

}  // namespace
}  // namespace lomars
