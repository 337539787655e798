#include "cli/progress_display.h"

#include <gtest/gtest.h>

#include <clocale>

#include "text/text_decoding.h"

namespace lomars {
namespace {

// Columns as a terminal counts them, for text of one-column characters.
std::size_t characters(const std::string& text) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++count) {
    std::size_t length = utf8SequenceLength(text, i);
    if (length == 0) return std::string::npos;  // not UTF-8
    i += length;
  }
  return count;
}

TEST(ProgressDisplay, LineShowsPathAmountsAndRate) {
  EXPECT_EQ(ProgressDisplay::lineText("video.mp4", 512u << 20, 1024u << 20, 2.0, 79),
            "video.mp4  512.0 MiB / 1.0 GiB (50%)  256.0 MiB/s");
  EXPECT_EQ(ProgressDisplay::lineText("empty", 0, 0, 0.0, 79), "empty  0 B / 0 B (100%)  0 B/s");
}

TEST(ProgressDisplay, NoTotalIsShownAsReachedBeforeItIs) {
  const std::uint64_t total = 2ull << 30;  // 2.0 GiB
  struct Case {
    std::uint64_t sent, total;
    std::string amounts;
  };
  for (const Case& c : std::vector<Case>{
           {total - total / 40, total, "1.9 GiB / 2.0 GiB (97%)"},
           {total - 1, total, "1.9 GiB / 2.0 GiB (99%)"},
           {total, total, "2.0 GiB / 2.0 GiB (100%)"},
           {1023, 1024, "1023 B / 1.0 KiB (99%)"},
           {1000, 1001, "1000 B / 1001 B (99%)"},
           // A total is rounded up, so a sent amount rounded down stays below it.
           {(1u << 20) + 1, (1u << 20) + 2, "1.0 MiB / 1.1 MiB (99%)"},
           {(1ull << 40) * 5000, (1ull << 40) * 5000, "5000.0 TiB / 5000.0 TiB (100%)"},
           // A whole body reads as its total, though the total is not a round tenth.
           {(80ull << 20) + 60000, (80ull << 20) + 60000, "80.1 MiB / 80.1 MiB (100%)"},
           {(1u << 20) + 1, (1u << 20) + 1, "1.1 MiB / 1.1 MiB (100%)"},
           {total + 1, total + 1, "2.1 GiB / 2.1 GiB (100%)"},
           {(80ull << 20) + 59999, (80ull << 20) + 60000, "80.0 MiB / 80.1 MiB (99%)"}}) {
    std::string line = ProgressDisplay::lineText("f", c.sent, c.total, 0.0, 200);
    EXPECT_EQ(line, "f  " + c.amounts + "  0 B/s") << c.sent << " of " << c.total;
  }
}

TEST(ProgressDisplay, LongPathsAreShortenedInTheMiddle) {
  std::string path = "projects/2024/" + std::string(100, 'd') + "/the-file-name.bin";
  std::string line = ProgressDisplay::lineText(path, 1, 2, 1.0, 79);
  EXPECT_EQ(characters(line), 79u) << line;
  EXPECT_EQ(line.rfind("projects/2024/d", 0), 0u) << line;
  EXPECT_NE(line.find("...ddd"), std::string::npos) << line;
  EXPECT_NE(line.find("/the-file-name.bin  1 B / 2 B (50%)  1 B/s"), std::string::npos) << line;
}

// The rate goes first, then the amounts; the path is never shortened below ten columns for them.
TEST(ProgressDisplay, NarrowTerminalsDropTheRateFirst) {
  std::string path = std::string(40, 'p') + ".bin";
  struct Case {
    std::size_t columns;
    std::string rest;  // what follows the path
  };
  for (const Case& c : std::vector<Case>{{79, "  512.0 MiB / 1.0 GiB (50%)  256.0 MiB/s"},
                                         {50, "  512.0 MiB / 1.0 GiB (50%)  256.0 MiB/s"},
                                         {49, "  512.0 MiB / 1.0 GiB (50%)"},
                                         {37, "  512.0 MiB / 1.0 GiB (50%)"},
                                         {36, "  (50%)"},
                                         {10, "  (50%)"}}) {
    std::string line = ProgressDisplay::lineText(path, 512u << 20, 1024u << 20, 2.0, c.columns);
    EXPECT_EQ(characters(line), c.columns) << line;
    ASSERT_GE(line.size(), c.rest.size()) << line;
    EXPECT_EQ(line.substr(line.size() - c.rest.size()), c.rest) << c.columns << ": " << line;
  }
  EXPECT_EQ(ProgressDisplay::lineText(path, 1, 2, 1.0, 9), "(50%)");
  EXPECT_EQ(ProgressDisplay::lineText(path, 1, 2, 1.0, 4), "");
  EXPECT_EQ(ProgressDisplay::lineText("short", 1, 2, 1.0, 12), "short  (50%)");
}

TEST(ProgressDisplay, PathsAreCutOnCharacterBoundaries) {
  std::string path = "donn\xc3\xa9" "es/";
  for (int i = 0; i < 20; ++i) path += "\xc3\xa9t\xc3\xa9-\xe2\x82\xac-";
  path += "r\xc3\xa9sum\xc3\xa9.pdf";
  for (std::size_t columns : {79u, 60u, 39u, 21u}) {
    std::string line = ProgressDisplay::lineText(path, 1, 2, 1.0, columns);
    EXPECT_LE(characters(line), columns) << line;  // npos, far above, when a character is cut
    EXPECT_EQ(line.rfind("donn\xc3\xa9", 0), 0u) << line;
  }
}

// A terminal gives two columns to a CJK character; the locale's character set says which are wide.
TEST(ProgressDisplay, WideCharactersCountTwice) {
  if (!std::setlocale(LC_CTYPE, "C.UTF-8")) GTEST_SKIP() << "no C.UTF-8 locale";
  std::string path;
  for (int i = 0; i < 40; ++i) path += "\xe6\x96\x87";  // 文
  std::string line = ProgressDisplay::lineText(path, 1, 2, 1.0, 39);
  std::setlocale(LC_CTYPE, "C");
  // 15 columns of path: three characters, "...", three characters; then "  1 B / 2 B (50%)  1 B/s".
  EXPECT_EQ(line, "\xe6\x96\x87\xe6\x96\x87\xe6\x96\x87...\xe6\x96\x87\xe6\x96\x87\xe6\x96\x87"
                  "  1 B / 2 B (50%)  1 B/s");
}

TEST(ProgressDisplay, ControlsInThePathAreEscaped) {
  EXPECT_EQ(ProgressDisplay::lineText("a\nb\x1b[2J", 1, 2, 1.0, 79), "a\\<0A>b\\<1B>[2J  1 B / 2 B (50%)  1 B/s");
}

}  // namespace
}  // namespace lomars
