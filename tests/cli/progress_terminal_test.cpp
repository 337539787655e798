// The progress line as a person at a terminal sees it: the built tool runs with standard error on a
// pseudo-terminal while the service reads slowly.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <regex>
#include <thread>

#include "text/text_decoding.h"
#include "support/run_tool.h"
#include "support/tool_system.h"
#include "support/upload_fixture.h"

namespace lomars {
namespace {

// How fast the service reads a body: 1.5 s for the large file, and the line shows after 0.5 s. Under
// an emulator the tool itself sends only some 2 to 4 MiB a second, slower than 8: there the service
// reads 1 MiB a second, so that it is still the service that sets the pace, as the rate test needs.
std::uint64_t serviceRate() {
  return testing::underEmulation() ? 1u << 20 : 8u << 20;
}

testing::ServerOptions slowReader() {
  testing::ServerOptions options;
  options.bodyBytesPerSecond = serviceRate();
  options.bodyLimit = 0;
  return options;
}

class ProgressOnTerminal : public testing::UploadFixture {
 protected:
  ProgressOnTerminal() : UploadFixture(slowReader()) {}
  void SetUp() override {
    if (testing::toolIsWindows())
      GTEST_SKIP() << "wine repaints a pseudo-terminal as a console (the cursor hidden and shown around each "
                      "write, its own line ends): the bytes on it are not the tool's";
  }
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
  // what an earlier one left, then the wipe; nothing for the small file, which is done at once. The
  // total (the file and the form around it) is rounded up.
  const std::regex line("\r(large\\.bin  [0-9.]+ (B|KiB|MiB) / 12\\.1 MiB \\(([0-9]+)%\\)  [0-9.]+ (B|KiB|MiB)/s)\x1b\\[K");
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

// The lines drawn on the terminal, in order: the text between each "\r" and its erase; a wipe is an
// empty one. Fails the test when anything else reached the terminal (a line feed, above all).
std::vector<std::string> drawsOf(const std::string& err) {
  const std::regex draw("\r([^\r\n\x1b]*)\x1b\\[K");
  std::vector<std::string> draws;
  for (std::sregex_iterator it(err.begin(), err.end(), draw), end; it != end; ++it) draws.push_back((*it)[1]);
  EXPECT_EQ(std::regex_replace(err, draw, ""), "") << "only progress lines and wipes: " << err;
  return draws;
}

// Columns of UTF-8 text of one-column characters; npos when it isn't UTF-8 (a character cut apart).
std::size_t columnsOf(const std::string& text) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++count) {
    std::size_t length = utf8SequenceLength(text, i);
    if (length == 0) return std::string::npos;
    i += length;
  }
  return count;
}

// Long paths on ordinary and narrow terminals: every redraw fits in one row of the terminal (the last
// column left free), so the "\r" that starts the next one and the final wipe reach all of it; a path
// that is too long is shortened in its middle, never inside a character, and on a narrow terminal
// the rate goes first.
TEST_F(ProgressOnTerminal, LineFitsTheTerminal) {
  const std::string ascii = "assets/2024/product-photos/" + std::string(30, 'x') + "/large-ascii.bin";
  const std::string accented = "donn\xc3\xa9" "es/\xc3\xa9t\xc3\xa9/r\xc3\xa9sum\xc3\xa9s/" +
                               std::string(24, 'y') + "/fichier-\xc3\xa9l\xc3\xa9" "ment-\xe2\x82\xac.bin";
  file(ascii, std::string(12u << 20, 'a'));
  file(accented, std::string(12u << 20, 'b'));
  auto settings = settingsFor(server.baseUrl(), server.caFile());
  settings["LC_ALL"] = "C.UTF-8";
  for (unsigned short columns : {static_cast<unsigned short>(80), static_cast<unsigned short>(40)}) {
    auto r = testing::runToolOnTerminal({ascii, accented}, settings, dir.path(), columns);
    // The service refuses a name outside ASCII, once it has read the body.
    ASSERT_EQ(r.status, 1) << r.out << r.err;
    std::vector<std::string> draws = drawsOf(r.err);
    int asciiDraws = 0, accentedDraws = 0;
    for (const std::string& draw : draws) {
      if (draw.empty()) continue;
      EXPECT_LE(columnsOf(draw), columns - 1u) << columns << " columns: " << draw;
      EXPECT_NE(draw.find("..."), std::string::npos) << draw;
      // Shortened in its middle: the path's start and its end both stand. How much of the end fits
      // on 40 columns depends on how wide the amounts are, and so on how much the connection had
      // taken by the first redraw; on 80 the accented name keeps its last character, "\xe2\x82\xac".
      EXPECT_NE(draw.find(".bin  "), std::string::npos) << draw;
      if (draw.rfind("asse", 0) == 0) ++asciiDraws;
      if (draw.rfind("donn", 0) == 0) {
        ++accentedDraws;
        if (columns == 80) {
          EXPECT_NE(draw.find("\xe2\x82\xac.bin  "), std::string::npos) << draw;
        }
      }
      bool hasRate = std::regex_search(draw, std::regex("[0-9] (B|KiB|MiB)/s$"));
      // Nothing sent yet makes a line short enough for the rate even on 40 columns. Natively bytes
      // flow before the first redraw; under an emulator the TLS handshake alone can take longer.
      bool nothingSent = draw.find("  0 B / ") != std::string::npos;
      EXPECT_EQ(hasRate, columns == 80 || nothingSent) << columns << " columns: " << draw;
    }
    EXPECT_GE(asciiDraws, 2) << r.err;
    EXPECT_GE(accentedDraws, 2) << r.err;
    ASSERT_FALSE(draws.empty());
    EXPECT_EQ(draws.back(), "") << "the line must be wiped at the end";
  }
}

// While the answer to a whole body is awaited, the line shows the body as its total, to the same figure.
TEST_F(ProgressOnTerminal, AWholeBodyReadsAsItsTotal) {
  file("large.bin", std::string(12u << 20, 'x'));
  server.setScript([](const testing::RecordedRequest&) -> std::optional<testing::Answer> {
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    return std::nullopt;
  });
  auto r = testing::runToolOnTerminal({"large.bin"}, settingsFor(server.baseUrl(), server.caFile()), dir.path(), 80);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  std::vector<std::string> draws = drawsOf(r.err);
  ASSERT_GE(draws.size(), 2u) << r.err;
  EXPECT_EQ(draws.back(), "") << "the line must be wiped at the end";
  const std::string& last = draws[draws.size() - 2];
  EXPECT_EQ(last.rfind("large.bin  12.1 MiB / 12.1 MiB (100%)  ", 0), 0u) << last;
}

// The update after a "Duplicate" refusal is a transfer of its own: its rate is counted from its own
// start, not from the refused request's, and it appears after its own half second.
TEST_F(ProgressOnTerminal, UpdateCountsItsRateAfresh) {
  file("large.bin", std::string(12u << 20, 'x'));
  server.putObject("large.bin", "old");
  auto r = testing::runToolOnTerminal({"large.bin"}, settingsFor(server.baseUrl(), server.caFile()), dir.path(), 80);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  ASSERT_EQ(r.out, "Uploading large.bin\nFile exists, updating large.bin instead\nPositional arguments: [large.bin]\nDone\n");
  std::vector<std::string> draws = drawsOf(r.err);
  // The refused request's lines, its wipe, the update's lines, their wipe.
  auto wipe = std::find(draws.begin(), draws.end(), "");
  ASSERT_NE(wipe, draws.end()) << r.err;
  ASSERT_NE(wipe + 1, draws.end()) << "the update drew nothing: " << r.err;
  const std::regex rate(".*  ([0-9.]+) (B|KiB|MiB)/s");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(*(wipe + 1), m, rate)) << *(wipe + 1);
  double perSecond = std::stod(m[1]) * (m[2] == "MiB" ? 1 << 20 : m[2] == "KiB" ? 1 << 10 : 1);
  // The server reads 8 MiB a second (1 under an emulator), and the sockets' buffers take more at the
  // start: counted from its own start, the update goes at least that fast. Counted from the refused
  // request's start, at least 1.5 s (12 s) earlier, its 12 MiB would make less than that.
  EXPECT_GE(perSecond, static_cast<double>(serviceRate())) << *(wipe + 1);
}

}  // namespace
}  // namespace lomars
