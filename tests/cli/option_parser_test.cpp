/*
 * Runs the parser from buildParser() over tables of command lines and compares the results
 * exactly: accepted lines by the flags and positionals they yield, refused lines by the text of
 * the FormatError they raise. Rows are plain structs that a parameterized test reads through
 * GetParam(), so a new case needs only a new row. Separate tests pin the layout of the usage text
 * and the lookup of flags once a parse is done.
 */
#include "cli/option_parser.h"

#include <gtest/gtest.h>

#include "errors.h"
#include "lomars_main.h"

namespace lomars {
namespace {

using Args = std::vector<std::string>;

// Rows are filled by position, so the order of the fields matters. The flags form a set, which
// makes order and repeats irrelevant: "-hv" and "-vh" expect the same value. The positionals are a
// vector, because their order must survive the parse.
struct Accepted {
  Args arguments;
  std::set<std::string> given;
  Args positionals;
};

class AcceptedCommandLine : public ::testing::TestWithParam<Accepted> {};

TEST_P(AcceptedCommandLine, GivesFlagsAndPositionals) {
  const Accepted& c = GetParam();
  ParsedArguments parsed = buildParser().parseArguments(c.arguments);
  EXPECT_EQ(parsed.given, c.given);
  EXPECT_EQ(parsed.positionals, c.positionals);
  // The full list keeps what the positionals lose: for "a", "--", "-h", "b" it still has all four
  // entries, while the positionals have three.
  EXPECT_EQ(parsed.allArguments, c.arguments);
}

// The first "--" ends the options and is dropped; a later one is an ordinary positional, so "--",
// "--" leaves one "--".
INSTANTIATE_TEST_SUITE_P(
    Table, AcceptedCommandLine,
    ::testing::Values(
        Accepted{{}, {}, {}},
        Accepted{{"-v"}, {"verbose"}, {}},
        Accepted{{"a.txt", "-v", "b.txt"}, {"verbose"}, {"a.txt", "b.txt"}},
        Accepted{{"--", "-v"}, {}, {"-v"}},
        Accepted{{"--", "--"}, {}, {"--"}},
        Accepted{{"a", "--", "-h", "b"}, {}, {"a", "-h", "b"}},
        Accepted{{"-hv"}, {"help", "verbose"}, {}},
        Accepted{{"-vh"}, {"help", "verbose"}, {}},
        Accepted{{"--version", "--help"}, {"help", "version"}, {}},
        Accepted{{"-v", "-v", "--verbose"}, {"verbose"}, {}},
        // Not options at all, so they are paths.
        Accepted{{"-", "", "-?", "-=x", "--hé", "--a/b", "--a.b"}, {}, {"-", "", "-?", "-=x", "--hé", "--a/b", "--a.b"}},
        // A line break in what would be a value makes the whole argument a path.
        Accepted{{"-h\nx", "--help=a\rb", "--verbose=\n"}, {}, {"-h\nx", "--help=a\rb", "--verbose=\n"}},
        Accepted{{"a, b]", "[c"}, {}, {"a, b]", "[c"}}));

struct Refused {
  Args arguments;
  std::string message;
};

class RefusedCommandLine : public ::testing::TestWithParam<Refused> {};

TEST_P(RefusedCommandLine, FailsWithExactMessage) {
  const Refused& c = GetParam();
  try {
    buildParser().parseArguments(c.arguments);
    // Without this line a parse that throws nothing would pass the test.
    FAIL() << "parsed without error";
  } catch (const FormatError& e) {
    EXPECT_EQ(e.message, c.message);
  }
}

// The wording depends on how the name was met: "-x" alone is "an option or flag", but in "-vx" or
// "-x=1" it is a "short name". In "-hv=1" the error is raised at "-h", with all that follows it,
// "v=1", quoted as its value. "--no-verbose" names a known flag and can't be negated, while
// "--no-such" matches none and is simply not found.
INSTANTIATE_TEST_SUITE_P(
    Table, RefusedCommandLine,
    ::testing::Values(
        Refused{{"-x"}, "Could not find an option or flag \"-x\"."},
        Refused{{"-V"}, "Could not find an option or flag \"-V\"."},
        Refused{{"-H"}, "Could not find an option or flag \"-H\"."},
        Refused{{"-1"}, "Could not find an option or flag \"-1\"."},
        Refused{{"-vx"}, "Could not find an option with short name \"-x\"."},
        Refused{{"-xv"}, "Could not find an option with short name \"-x\"."},
        Refused{{"-h=1"}, "Option \"-h\" is a flag and cannot handle value \"=1\"."},
        Refused{{"-hv=1"}, "Option \"-h\" is a flag and cannot handle value \"v=1\"."},
        Refused{{"-x=1"}, "Could not find an option with short name \"-x\"."},
        Refused{{"--help="}, "Flag option \"help\" should not be given a value."},
        Refused{{"--verbose=true"}, "Flag option \"verbose\" should not be given a value."},
        Refused{{"--no-verbose"}, "Cannot negate option \"no-verbose\"."},
        Refused{{"--no-help"}, "Cannot negate option \"no-help\"."},
        Refused{{"--no-version=1"}, "Cannot negate option \"no-version\"."},
        Refused{{"--no-such"}, "Could not find an option named \"no-such\"."},
        Refused{{"--verb"}, "Could not find an option named \"verb\"."},
        Refused{{"--Help"}, "Could not find an option named \"Help\"."},
        Refused{{"---"}, "Could not find an option named \"-\"."},
        Refused{{"--=x"}, "Could not find an option named \"\"."},
        // The first error ends the parse, even after help was seen.
        Refused{{"-h", "--bogus"}, "Could not find an option named \"bogus\"."}));

TEST(OptionParser, UsageTextLaysOutTheTable) {
  std::string usage = buildParser().usageText();
  EXPECT_EQ(usage,
            "-h, --help       Print this usage information.\n"
            "-v, --verbose    Show additional command output.\n"
            "    --version    Print the tool version.");
}

// "    --dry-run-only" is 18 characters and four spaces follow it, so both descriptions start
// after 22; "-a, --all" has 9 and is padded with 13. A flag whose short name is '\0' gets four
// blanks in place of "-a, ".
TEST(OptionParser, UsageColumnsFollowTheLongestCells) {
  OptionParser parser;
  parser.addFlag({"all", 'a', "Everything."});
  parser.addFlag({"dry-run-only", '\0', "Nothing."});
  EXPECT_EQ(parser.usageText(),
            "-a, --all             Everything.\n"
            "    --dry-run-only    Nothing.");
}

// A known flag that was not given answers false, but a name the parser doesn't know throws, so a
// misspelt lookup can't pass for an absent flag. "verb" is not taken as short for "verbose".
TEST(OptionParser, AskingForAnUnknownFlagIsAProgrammingError) {
  ParsedArguments parsed = buildParser().parseArguments({"-v"});
  EXPECT_TRUE(parsed.wasGiven("verbose"));
  EXPECT_FALSE(parsed.wasGiven("help"));
  EXPECT_THROW(parsed.wasGiven("verb"), std::logic_error);
}

}  // namespace
}  // namespace lomars
