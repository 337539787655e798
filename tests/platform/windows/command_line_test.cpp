// A Windows command line split into arguments as the C runtime splits it, each character marked as
// quoted or not (a quoted wildcard is a plain character), run under wine.
#include "platform/windows/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lomars::platform {
namespace {

// An argument and its quoting, one mark per character: 'q' written inside quotes, '.' outside.
struct Expected {
  std::wstring text;
  std::string marks;
};

std::string marksOf(const CommandLineArgument& argument) {
  std::string marks;
  for (bool quoted : argument.quoted) marks += quoted ? 'q' : '.';
  return marks;
}

TEST(WindowsCommandLine, SplitsAsTheCRuntimeAndMarksWhatWasQuoted) {
  struct Case {
    const wchar_t* line;
    std::vector<Expected> arguments;
  } cases[] = {
      {L"lomars.exe", {}},
      {L"", {}},
      {L"lomars.exe a.txt  \t b.txt ", {{L"a.txt", "....."}, {L"b.txt", "....."}}},
      // The program's name: quotes group, backslashes are plain.
      {L"\"C:\\Program Files\\lomars.exe\" a", {{L"a", "."}}},
      {L"C:\\tools\\lomars.exe\\ a", {{L"a", "."}}},
      {L"lomars.exe \"my photos\\a b.png\" c", {{L"my photos\\a b.png", "qqqqqqqqqqqqqqqqq"}, {L"c", "."}}},
      {L"lomars.exe \"\" x", {{L"", ""}, {L"x", "."}}},
      // Backslashes are themselves unless a quote follows them.
      {L"lomars.exe sub\\b.txt \\\\server\\share\\a", {{L"sub\\b.txt", "........."}, {L"\\\\server\\share\\a", "................"}}},
      {L"lomars.exe a\\\"b", {{L"a\"b", "..."}}},                     // 2n+1 backslashes: a plain quote
      {L"lomars.exe a\\\\\"b c\"", {{L"a\\b c", "..qqq"}}},           // 2n: n backslashes, the quote acts
      {L"lomars.exe a\\\\\\\\\\\"b", {{L"a\\\\\"b", "....."}}},       // 5 before a quote: 2 and a quote
      {L"lomars.exe \"C:\\dir\\\\\" x", {{L"C:\\dir\\", "qqqqqqq"}, {L"x", "."}}},
      // "" inside quotes is one plain quote and the quotes go on; outside, an empty quoted part.
      {L"lomars.exe \"a\"\"b c\" d", {{L"a\"b c", "qqqqq"}, {L"d", "."}}},
      {L"lomars.exe a\"\"b", {{L"ab", ".."}}},
      {L"lomars.exe \"unterminated arg", {{L"unterminated arg", "qqqqqqqqqqqqqqqq"}}},
      // Quoted in whole or in part: only the quoted characters are marked.
      {L"lomars.exe -- \"*.png\" *.png dist/\"*\".png \"my photos\"\\*.png",
       {{L"--", ".."},
        {L"*.png", "qqqqq"},
        {L"*.png", "....."},
        {L"dist/*.png", ".....q...."},
        {L"my photos\\*.png", "qqqqqqqqq......"}}},
      {L"lomars.exe \u65e5\u672c.txt", {{L"\u65e5\u672c.txt", "......"}}},
  };
  for (const Case& c : cases) {
    std::vector<CommandLineArgument> got = splitCommandLine(c.line);
    ASSERT_EQ(got.size(), c.arguments.size()) << ::testing::PrintToString(std::wstring(c.line));
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].text, c.arguments[i].text) << ::testing::PrintToString(std::wstring(c.line));
      EXPECT_EQ(marksOf(got[i]), c.arguments[i].marks) << ::testing::PrintToString(std::wstring(c.line)) << " #" << i;
    }
  }
}

}  // namespace
}  // namespace lomars::platform
