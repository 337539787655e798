// The progress line as a person at a terminal sees it: the built tool runs with standard error on a
// pseudo-terminal while the service reads slowly.
#include <gtest/gtest.h>

#include <regex>

#include "support/upload_fixture.h"

namespace lomars {
namespace {

testing::ServerOptions slowReader() {
  testing::ServerOptions options;
  options.bodyBytesPerSecond = 8u << 20;   // 1.5 s for the large file: the line shows after 0.5 s
  options.bodyLimit = 0;
  return options;
}

class ProgressOnTerminal : public testing::UploadFixture {
 protected:
  ProgressOnTerminal() : UploadFixture(slowReader()) {}
};

TEST_F(ProgressOnTerminal, LineIsDrawnDuringASlowUploadAndWipedAfterIt) {
  file("large.bin", std::string(12u << 20, 'x'));
  file("small.txt", "small");
  auto settings = settingsFor(server.baseUrl(), server.caFile());
  auto r = testing::runToolOnTerminal({"large.bin", "small.txt"}, settings, dir.path());
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // Standard output is exactly what it is without a terminal.
  EXPECT_EQ(r.out, "Uploading large.bin\nUploading small.txt\nPositional arguments: [large.bin, small.txt]\nDone\n");

  // The terminal got redraws of one line for the large file, each from the line's start and clearing
  // what an earlier one left, then the wipe; nothing for the small file, which is done at once.
  const std::regex line("\r(large\\.bin  [0-9.]+ (B|KiB|MiB) / 12\\.0 MiB \\(([0-9]+)%\\)  [0-9.]+ (B|KiB|MiB)/s)\x1b\\[K");
  const std::string wipe = "\r\x1b[K";
  ASSERT_GE(r.err.size(), wipe.size()) << "nothing reached the terminal";
  EXPECT_EQ(r.err.substr(r.err.size() - wipe.size()), wipe) << "the line must be wiped at the end";
  std::string draws = r.err.substr(0, r.err.size() - wipe.size());
  int count = 0;
  int lastPercent = -1;
  for (std::sregex_iterator it(draws.begin(), draws.end(), line), end; it != end; ++it, ++count) {
    int percent = std::stoi((*it)[3]);
    EXPECT_GE(percent, lastPercent) << (*it)[1];
    EXPECT_LE(percent, 100);
    lastPercent = percent;
  }
  EXPECT_EQ(std::regex_replace(draws, line, ""), "") << "only progress lines before the wipe: " << r.err;
  EXPECT_GE(count, 3) << "a 1.5 s upload redraws several times: " << r.err;
  EXPECT_EQ(r.err.find(key), std::string::npos);
}

}  // namespace
}  // namespace lomars
