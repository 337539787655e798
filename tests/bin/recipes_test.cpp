// The README's recipes, run as written there through a shell against the loopback service: a folder
// with find, many files with parallel runs under xargs, and what their exit statuses and output add up
// to. A recipe changed in the README is changed here too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "loopback/service_answers.h"
#include "support/upload_fixture.h"

namespace lomars {
namespace {

using testing::Answer;
using testing::ToolResult;
namespace answers = testing::loopback::answers;

const std::string folderRecipe = "find photos -type f -exec lomars -- {} +";
const std::string parallelRecipe = "find photos -type f -print0 | xargs -0 -P 8 -n 100 lomars --";

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The names in a "Positional arguments: [a, b]" line; the recipes' names hold no ", ".
std::vector<std::string> listedNames(const std::string& line) {
  const std::string head = "Positional arguments: [";
  std::vector<std::string> names;
  std::string list = line.substr(head.size(), line.size() - head.size() - 1);
  for (std::size_t start = 0; start <= list.size();) {
    std::size_t comma = std::min(list.find(", ", start), list.size());
    names.push_back(list.substr(start, comma - start));
    start = comma + 2;
  }
  return names;
}

// What several runs printed into one pipe, sorted by kind. A line that is none of these is two runs'
// lines mixed into one.
struct SharedOutput {
  std::multiset<std::string> uploading;      // paths of "Uploading <path>" lines
  std::vector<std::vector<std::string>> lists;  // the names of each "Positional arguments:" line
  int done = 0;
  std::vector<std::string> other;
};

SharedOutput sortedOut(const std::string& out) {
  SharedOutput shared;
  for (const std::string& line : linesOf(out)) {
    if (line.starts_with("Uploading "))
      shared.uploading.insert(line.substr(10));
    else if (line.starts_with("Positional arguments: [") && line.ends_with("]"))
      shared.lists.push_back(listedNames(line));
    else if (line == "Done")
      ++shared.done;
    else
      shared.other.push_back(line);
  }
  return shared;
}

class Recipes : public testing::UploadFixture {
 protected:
  // Runs a shell line in the folder of files (or a folder below it), the built tool on PATH.
  ToolResult shell(const std::string& commandLine) {
    ToolResult r = testing::runShell(commandLine, settingsFor(server.baseUrl(), server.caFile()), dir.path());
    EXPECT_EQ(r.out.find(key), std::string::npos) << "the key leaked to stdout";
    EXPECT_EQ(r.err.find(key), std::string::npos) << "the key leaked to stderr";
    return r;
  }

  // photos/0000.bin ... photos/<count-1>.bin, each with its own bytes.
  std::set<std::string> numberedPhotos(int count) {
    std::set<std::string> names;
    for (int i = 0; i < count; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "photos/%04d.bin", i);
      file(name, "photo " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 7), '\n'));
      names.insert(name);
    }
    return names;
  }

  void expectStoredAsWritten(const std::string& name) {
    std::string number = name.substr(7, 4);
    int i = std::stoi(number);
    EXPECT_EQ(server.object(name),
              "photo " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 7), '\n'))
        << name;
  }
};

TEST_F(Recipes, AFolderIsStoredUnderItsPathsOrWithoutTheFolderFromInsideIt) {
  const std::map<std::string, std::string> files = {
      {"a.jpg", "jpeg bytes"}, {"2024/b.jpg", "more jpeg"}, {"-cover.png", "png"}, {"two words.png", ""}};
  for (const auto& [name, bytes] : files) file("photos/" + name, bytes);

  ToolResult r = shell(folderRecipe);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  std::vector<std::string> expectedNames;
  for (const auto& [name, bytes] : files) {
    EXPECT_EQ(server.object("photos/" + name), bytes) << name;
    expectedNames.push_back("photos/" + name);
  }
  std::sort(expectedNames.begin(), expectedNames.end());
  EXPECT_EQ(server.objectNames(), expectedNames);

  // From inside the folder, find's "./" is dropped and the names start below it.
  r = shell("cd photos && find . -type f -exec lomars -- {} +");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  for (const auto& [name, bytes] : files) EXPECT_EQ(server.object(name), bytes) << name;
  EXPECT_EQ(server.objectNames().size(), 2 * files.size());

  // find reports a failed run in its own status.
  server.setScript([](const testing::RecordedRequest& request) -> std::optional<Answer> {
    if (request.target.find("a.jpg") != std::string::npos) return answers::invalidKey("photos/a.jpg");
    return std::nullopt;
  });
  r = shell(folderRecipe);
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("Invalid key"), std::string::npos) << r.out;
}

// Without `--` a glob that expands to a name with a leading dash is a malformed command line.
TEST_F(Recipes, AGlobNeedsTheEndOfFlags) {
  file("photos/-cover.png", "png");
  file("photos/b.png", "b");

  ToolResult r = shell("cd photos && lomars *.png");
  EXPECT_EQ(r.status, 64) << r.out << r.err;
  EXPECT_TRUE(server.objectNames().empty());

  r = shell("cd photos && lomars -- *.png");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(server.objectNames(), (std::vector<std::string>{"-cover.png", "b.png"}));
}

// Eight runs at once, 100 paths each, write into one pipe: every file is stored once, over one
// connection per run, and every line arrives whole (each is written with one write, well under the
// size a pipe keeps whole).
TEST_F(Recipes, ParallelRunsStoreEveryFileAndNeverMixTheirLines) {
  std::set<std::string> names = numberedPhotos(800);

  ToolResult r = shell(parallelRecipe);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  std::vector<std::string> stored = server.objectNames();
  EXPECT_EQ(std::set<std::string>(stored.begin(), stored.end()), names);
  for (const std::string& name : stored) expectStoredAsWritten(name);
  EXPECT_EQ(server.connections(), 8);

  SharedOutput shared = sortedOut(r.out);
  EXPECT_EQ(shared.other, std::vector<std::string>{}) << "lines of different runs mixed";
  EXPECT_EQ(shared.uploading, std::multiset<std::string>(names.begin(), names.end()));
  EXPECT_EQ(shared.done, 8);
  std::multiset<std::string> listed;
  for (const auto& list : shared.lists) {
    EXPECT_EQ(list.size(), 100u);
    listed.insert(list.begin(), list.end());
  }
  EXPECT_EQ(listed, std::multiset<std::string>(names.begin(), names.end()));
}

// xargs sums the runs up as 123 when any of them failed. A refused path leaves the rest of its run
// going; a run that stops leaves its later paths untried, and only its own: the other runs finish.
TEST_F(Recipes, ParallelRunsReportAnyFailureAs123) {
  std::set<std::string> names = numberedPhotos(800);
  server.setScript([](const testing::RecordedRequest& request) -> std::optional<Answer> {
    if (request.target.ends_with("0413.bin")) return answers::invalidKey("photos/0413.bin");
    if (request.target.ends_with("0555.bin")) return Answer{200, "application/json", "[]", {}};
    return std::nullopt;
  });

  ToolResult r = shell(parallelRecipe);
  EXPECT_EQ(r.status, 123) << r.err;
  EXPECT_EQ(linesOf(r.err).size(), 1u) << r.err;
  EXPECT_TRUE(r.err.starts_with("lomars: ")) << r.err;
  EXPECT_NE(r.err.find("0555.bin"), std::string::npos) << r.err;

  SharedOutput shared = sortedOut(r.out);
  EXPECT_EQ(shared.other.size(), 1u);  // the refusal of 0413, on a line of its own
  EXPECT_EQ(shared.done, 7);           // the run that stopped printed no "Done"
  ASSERT_EQ(shared.lists.size(), 7u);
  EXPECT_FALSE(server.object("photos/0413.bin"));
  EXPECT_FALSE(server.object("photos/0555.bin"));
  // Every path of the seven runs that went through is stored, but the one refused.
  std::size_t finished = 0;
  for (const auto& list : shared.lists) {
    for (const std::string& name : list) {
      ++finished;
      if (name != "photos/0413.bin") expectStoredAsWritten(name);
    }
  }
  EXPECT_EQ(finished, 700u);
}

}  // namespace
}  // namespace lomars
