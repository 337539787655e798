// Wildcards expanded as a Windows program expands them itself, run under wine in a folder tree of
// the test's own.
#include "platform/windows/wildcards.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/windows/command_line.h"

namespace lomars::platform {
namespace {

// `marks` as in the command line's tests: 'q' for a character written in quotes, anything else not.
std::vector<bool> wildMarks(std::wstring_view pattern, const std::string& marks = {}) {
  std::vector<bool> wild;
  for (std::size_t i = 0; i < pattern.size(); ++i)
    wild.push_back((pattern[i] == L'*' || pattern[i] == L'?') && (i >= marks.size() || marks[i] != 'q'));
  return wild;
}

TEST(WindowsWildcards, NamesMatchIgnoringCase) {
  struct Case {
    const wchar_t* name;
    const wchar_t* pattern;
    bool matches;
    std::string marks = {};
  } cases[] = {
      {L"a.png", L"*.png", true},
      {L"A.PNG", L"*.png", true},
      {L"a.png", L"*.PNG", true},
      {L"a.png.txt", L"*.png", false},
      {L".png", L"*.png", true},  // the folder's listing keeps such names out, not the match
      {L"a.png", L"?.png", true},
      {L"ab.png", L"?.png", false},
      {L".png", L"?.png", false},
      {L"report", L"*", true},
      {L"", L"*", true},
      {L"a", L"", false},
      {L"aXbYc", L"a*b*c", true},
      {L"abc", L"a*b*c", true},
      {L"abcbc", L"a*bc", true},  // the run of "*" grows past a first "bc"
      {L"acb", L"a*b*c", false},
      {L"a.png", L"a.png", true},
      {L"\u00c9T\u00c9.PNG", L"\u00e9t\u00e9.*", true},     // ÉTÉ.PNG, été.*: case beyond ASCII
      {L"\u0130.png", L"i.png", false},                     // no Turkish rule: İ is not I
      {L"\U0001F4F7.png", L"?.png", true},                  // one character, two UTF-16 units
      {L"\U0001F4F7.png", L"??.png", false},
      {L"a*b", L"a*b", true, ".q."},                        // a quoted "*" is itself
      {L"axb", L"a*b", false, ".q."},
      {L"a?", L"a?", true, ".q"},
      {L"ab", L"a?", false, ".q"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(wildcardMatches(c.name, c.pattern, wildMarks(c.pattern, c.marks)), c.matches)
        << ::testing::PrintToString(std::wstring(c.name)) << " against " << ::testing::PrintToString(std::wstring(c.pattern));
}

void makeFile(const std::wstring& path) { std::ofstream(path.c_str(), std::ios::binary) << "x"; }

// The working folder's tree: wild\{dist,other,my photos,é,flags}, with files.
class WindowsExpansion : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::remove_all(L"wild");
    for (const wchar_t* folder : {L"wild", L"wild\\dist", L"wild\\dist\\sub", L"wild\\other", L"wild\\my photos",
                                  L"wild\\\u00e9", L"wild\\flags"})
      ::CreateDirectoryW(folder, nullptr);
    for (const wchar_t* file : {L"wild\\dist\\B.png", L"wild\\dist\\a.png", L"wild\\dist\\c.txt",
                                L"wild\\dist\\.dot.png", L"wild\\dist\\marked.png", L"wild\\dist\\sub\\d.png",
                                L"wild\\other\\a.PNG", L"wild\\my photos\\e.png", L"wild\\\u00e9\\f.png",
                                L"wild\\flags\\-v.png"})
      makeFile(file);
    ::SetFileAttributesW(L"wild\\dist\\marked.png", FILE_ATTRIBUTE_HIDDEN);
    ASSERT_TRUE(::GetFileAttributesW(L"wild\\dist\\marked.png") & FILE_ATTRIBUTE_HIDDEN)
        << "wine keeps the hidden mark in an extended attribute, which this filesystem does not hold";
  }

  std::vector<std::wstring> expanded(const std::wstring& line) {
    std::vector<CommandLineArgument> arguments = splitCommandLine(L"lomars.exe " + line);
    EXPECT_EQ(arguments.size(), 1u) << ::testing::PrintToString(line);
    return arguments.empty() ? std::vector<std::wstring>{} : expandWildcards(arguments[0]);
  }
};

TEST_F(WindowsExpansion, PatternsStandForTheirFilesSortedAndAsWritten) {
  struct Case {
    std::wstring line;                   // the argument as typed on a command line
    std::vector<std::wstring> expanded;  // what the tool takes it for
  } cases[] = {
      {L"wild/dist/*.png", {L"wild/dist/a.png", L"wild/dist/B.png"}},  // "B" < "a" by code
      {L"wild\\dist\\*.PNG", {L"wild\\dist\\a.png", L"wild\\dist\\B.png"}},
      {L"wild/dist/?.*", {L"wild/dist/a.png", L"wild/dist/B.png", L"wild/dist/c.txt"}},
      // Folders are matched as files are; a trailing separator matches folders alone.
      {L"wild/dist/*", {L"wild/dist/a.png", L"wild/dist/B.png", L"wild/dist/c.txt", L"wild/dist/sub"}},
      {L"wild/dist/*/", {L"wild/dist/sub/"}},
      // A name starting with "." only for a pattern that does; hidden files never.
      {L"wild/dist/.*", {L"wild/dist/.dot.png"}},
      {L"wild/dist/m*", {L"wild/dist/m*"}},
      // Wildcards in folders, each level sorted (ignoring case; é after ASCII), what follows the last
      // wildcard checked to exist.
      {L"wild/*/a.png", {L"wild/dist/a.png", L"wild/other/a.png"}},
      {L"wild\\*\\*.png",
       {L"wild\\dist\\a.png", L"wild\\dist\\B.png", L"wild\\flags\\-v.png", L"wild\\my photos\\e.png",
        L"wild\\other\\a.PNG",
        L"wild\\\u00e9\\f.png"}},
      {L"wild/d?st\\sub/*", {L"wild/dist\\sub/d.png"}},
      {L"wild//dist//a*", {L"wild//dist//a.png"}},
      {L"./wild/../wild/dist/a*", {L"./wild/../wild/dist/a.png"}},
      // Quoted, wholly or in part: what is quoted is plain; the rest still expands.
      {L"\"wild/dist/*.png\"", {L"wild/dist/*.png"}},
      {L"\"wild/my photos\"/*", {L"wild/my photos/e.png"}},
      {L"wild/dist/\"*\".png", {L"wild/dist/*.png"}},
      // Nothing found: the argument as written.
      {L"wild/dist/*.gif", {L"wild/dist/*.gif"}},
      {L"wild/none/*.png", {L"wild/none/*.png"}},
      {L"wild/*/none.png", {L"wild/*/none.png"}},
      {L"wild/dist/A.PNG", {L"wild/dist/A.PNG"}},
      {L"--", {L"--"}},
  };
  for (const Case& c : cases) EXPECT_EQ(expanded(c.line), c.expanded) << ::testing::PrintToString(c.line);
}

TEST_F(WindowsExpansion, DrivesRootsAndFlagsAreExpandedLikeAnyPath) {
  wchar_t folder[MAX_PATH];
  DWORD length = ::GetCurrentDirectoryW(MAX_PATH, folder);
  ASSERT_GT(length, 2u);
  ASSERT_EQ(folder[1], L':') << "wine names the working folder by a drive";
  const std::wstring here(folder, length);
  EXPECT_EQ(expanded(here + L"\\wild\\other\\*"), std::vector<std::wstring>{here + L"\\wild\\other\\a.PNG"});
  // The drive alone ("C:" is that drive's working folder) and the root of the drive stay as written.
  EXPECT_EQ(expanded(here.substr(0, 2) + L"wild\\oth?r\\*"),
            std::vector<std::wstring>{here.substr(0, 2) + L"wild\\other\\a.PNG"});
  EXPECT_EQ(expanded(here.substr(2) + L"/wild/other/*"), std::vector<std::wstring>{here.substr(2) + L"/wild/other/a.PNG"});

  // A pattern looking like a flag is a pattern: a file named like a flag comes out of it, as from a
  // shell's "-*" on Linux.
  ASSERT_TRUE(::SetCurrentDirectoryW(L"wild\\flags"));
  std::vector<std::wstring> flags = expanded(L"-*");
  ASSERT_TRUE(::SetCurrentDirectoryW(here.c_str()));
  EXPECT_EQ(flags, std::vector<std::wstring>{L"-v.png"});
}

}  // namespace
}  // namespace lomars::platform
