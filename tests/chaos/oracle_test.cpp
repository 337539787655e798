// The rules a chaos run is judged by. A rule that is too loose would let the tool's faults through
// unseen; one that is too strict would blame the tool for what the proxy did.
#include <gtest/gtest.h>

#include <map>

#include "chaos/oracle.h"

namespace lomars::chaos {
namespace {

// The text that stands between a malformed answer's message and "Done". The transcripts below put
// an empty line in front of it.
const std::string usage =
    "Usage: lomars <flags> [arguments]\n"
    "-h, --help       Print this usage information.\n"
    "-v, --verbose    Show additional command output.\n"
    "    --version    Print the tool version.\n";

// The three endings a readable transcript can have, in turn: the closing summary, a bare stop, and
// a malformed answer with the usage text.
TEST(Transcript, ReadsEachEnding) {
  std::vector<std::string> paths{"a", "b c", "d#"};
  Transcript t = readTranscript(
      "Uploading a\nUploading b c\nFile exists, updating b c instead\nUploading d#\nInvalid key: d#\n"
      "Positional arguments: [a, b c, d#]\nDone\n",
      paths);
  ASSERT_EQ(t.ending, Transcript::Ending::Summary) << t.problem;
  // Fatal rather than EXPECT, because the lines below index `sections` and would read past its end
  // if one were missing.
  ASSERT_EQ(t.sections.size(), 3u);
  EXPECT_TRUE(t.sections[0].refusals.empty());
  EXPECT_TRUE(t.sections[1].updating);
  EXPECT_TRUE(t.sections[1].refusals.empty()) << "an update notice is no refusal";
  EXPECT_EQ(t.sections[2].refusals, std::vector<std::string>{"Invalid key: d#"});

  t = readTranscript("Uploading a\nUploading b c\nFile exists, updating b c instead\n", paths);
  // Neither a summary nor "Done" follows, so the run stopped at its last path. "d#" was never
  // announced and gets no section: two sections for three paths.
  ASSERT_EQ(t.ending, Transcript::Ending::Stopped) << t.problem;
  EXPECT_EQ(t.sections.size(), 2u);

  // The message has the same place as a refusal line would. What sets it apart is the empty line,
  // the usage text and "Done" after it.
  t = readTranscript("Uploading a\nThe answer from https://x/a is not valid JSON.\n\n" + usage + "Done\n", paths);
  ASSERT_EQ(t.ending, Transcript::Ending::MalformedAnswer) << t.problem;
  ASSERT_EQ(t.sections.size(), 1u);
  EXPECT_TRUE(t.sections[0].refusals.empty()) << "the message belongs to the ending";

  // A second update notice, or one after a refusal, is something else: a refusal line.
  t = readTranscript("Uploading a\nFile exists, updating a instead\nFile exists, updating a instead\n", paths);
  ASSERT_EQ(t.sections.size(), 1u);
  // One, not two: the first notice is still taken as the update, and just its repeat counts as a
  // refusal.
  EXPECT_EQ(t.sections[0].refusals.size(), 1u);
}

// Output that departs from the format must come out as Unreadable with a reason given, not be
// forced into the nearest ending, where the later checks would judge it wrongly.
TEST(Transcript, RefusesWhatFitsNoEnding) {
  std::vector<std::string> paths{"a", "b"};
  // The elements are spelled out as std::string because a braced list needs a single element type,
  // and the one built with `usage` is no plain literal.
  for (const std::string& out : {
           std::string("Uploading b\nUploading a\nPositional arguments: [a, b]\nDone\n"),   // out of order
           std::string("Uploading a\nUploading b"),                                        // no final line feed
           std::string("Uploading a\nPositional arguments: [a, b]\nDone\n"),               // a path left out
           std::string("Uploading a\nUploading b\nDone\n"),                                // "Done" without summary
           std::string("Uploading a\nUploading b\nPositional arguments: [a]\nDone\n"),     // wrong summary
           std::string("hello\nUploading a\n"),                                            // a line before any path
           std::string("Uploading a\nmessage\n\n" + usage),                                // usage without "Done"
       }) {
    Transcript t = readTranscript(out, paths);
    EXPECT_EQ(t.ending, Transcript::Ending::Unreadable) << out;
    EXPECT_FALSE(t.problem.empty()) << out;
  }
}

// One row of a table: what the tool printed, how it ended, what the server then holds, and the
// verdict expected. Rows are filled by position, so the order of the fields matters; the last has
// a default and most rows leave it out.
struct Case {
  std::string name;
  std::string out;
  std::string err;
  // -1 stands for death by a signal, as in ToolRun.
  int status;
  std::map<std::string, std::string> stored;   // the objects after the run
  std::string broken;                          // a text the one expected violation contains; "" for none
  bool closedKeptAliveOnly = false;
};

// Turns a Case into a verdict in two steps: `run` builds the evidence and calls the oracle,
// `expect` compares its violations with the row. They are separate so that a test can vary the
// evidence beyond what a Case holds.
class Check : public ::testing::Test {
 protected:
  // The output, error text and status in `tool` are overwritten from the case. What a caller can
  // usefully set there is the rest: peak memory, the time-out and the duration.
  std::vector<std::string> run(const Case& c, std::vector<PathTruth> truths,
                               std::function<bool(const std::string&)> sentWhole = nullptr, ToolRun tool = {}) {
    tool.out = c.out;
    tool.err = c.err;
    tool.status = c.status;
    Evidence evidence;
    evidence.run = tool;
    // A missing object is nullopt, which differs from an object stored with no bytes. The
    // reference to `c` is good for as long as `check` runs, which is all the evidence is used for.
    evidence.stored = [&c](const std::string& name) -> std::optional<std::string> {
      auto it = c.stored.find(name);
      if (it == c.stored.end()) return std::nullopt;
      return it->second;
    };
    // Without a function of its own a test takes all bodies as sent whole, so that this rule can't
    // add a second violation to rows about something else.
    evidence.sentWhole = sentWhole ? sentWhole : [](const std::string&) { return true; };
    evidence.closedKeptAliveOnly = c.closedKeptAliveOnly;
    // The memory limit is in KiB: 64 * 1024 is 64 MiB.
    return check(truths, evidence, Limits{"s3cret", 64 * 1024});
  }
  // A broken case must give exactly one violation, so a rule that fires beside the intended one
  // fails the row too. The text is matched as a part of the message, which leaves its wording free
  // elsewhere.
  void expect(const Case& c, const std::vector<std::string>& broken) {
    if (c.broken.empty()) {
      EXPECT_TRUE(broken.empty()) << c.name << ": " << (broken.empty() ? "" : broken.front());
    } else {
      // A failed ASSERT leaves this helper but not the calling test, so the remaining rows of a
      // table still run. It also guards the `front()` below.
      ASSERT_EQ(broken.size(), 1u) << c.name << (broken.empty() ? "" : ": " + broken.front());
      EXPECT_NE(broken.front().find(c.broken), std::string::npos) << c.name << ": " << broken.front();
    }
  }
};

// Crosses the exit status with the transcript's ending and the stored bytes. Both files have one
// acceptable content, so any other stored bytes are a violation.
TEST_F(Check, ExitStatusAndStoredBytes) {
  const std::vector<PathTruth> truths{{"a", {"AAA"}}, {"b", {"BBB"}}};
  const std::string both = "Uploading a\nUploading b\nPositional arguments: [a, b]\nDone\n";
  // The summary still names "b" after its refusal: it repeats the paths given, not those that
  // succeeded.
  const std::string bRefused = "Uploading a\nUploading b\nInvalid key: b\nPositional arguments: [a, b]\nDone\n";
  const std::string bUpdated = "Uploading a\nUploading b\nFile exists, updating b instead\nPositional arguments: [a, b]\nDone\n";
  const std::map<std::string, std::string> good{{"a", "AAA"}, {"b", "BBB"}};
  // A path counts as shown done when it has no refusal line and the run went past it. So in
  // "stopped at b" the missing "b" is fine, but a missing "a" is not. Differences count from 0:
  // "BxB" against "BBB" differs at byte 1. With closedKeptAliveOnly set, exits 0 and 1 are judged
  // as usual, while a stop with exit 2 is itself the violation, since closed idle connections
  // should not end a run.
  for (const Case& c : std::vector<Case>{
           {"all stored", both, "", 0, good, ""},
           {"updated and stored", bUpdated, "", 0, good, ""},
           {"shown done, missing", both, "", 0, {{"a", "AAA"}}, "\"b\" shown as done but not stored"},
           {"shown done, short", both, "", 0, {{"a", "AAA"}, {"b", "BB"}}, "2 bytes stored, 3 expected"},
           {"shown done, other bytes", bUpdated, "", 0, {{"a", "AAA"}, {"b", "BxB"}}, "first difference at byte 1"},
           {"refused, exit 1", bRefused, "", 1, {{"a", "AAA"}}, ""},
           {"refused, exit 0", bRefused, "", 0, {{"a", "AAA"}}, "exit 0 with 1 refused"},
           {"nothing refused, exit 1", bUpdated, "", 1, good, "exit 1 with no refusal line"},
           {"exit 1 while stopped", "Uploading a\nInvalid key: a\n", "", 1, {}, "exit 1 without the closing lines"},
           {"exit 0 while stopped", "Uploading a\n", "", 0, {}, "exit 0 without the closing lines"},
           {"exit 0 with a warning", both, "lomars: hm\n", 0, good, "exit 0 with standard error"},
           {"stopped at b", "Uploading a\nUploading b\n", "lomars: https://x/b: reset\n", 2, {{"a", "AAA"}}, ""},
           {"stopped at b, a lost", "Uploading a\nUploading b\n", "lomars: https://x/b: reset\n", 2, {},
            "\"a\" shown as done but not stored"},
           {"stopped, two lines", "Uploading a\n", "lomars: x\nlomars: y\n", 2, {}, "exactly one \"lomars: \" line"},
           {"stopped, no line", "Uploading a\n", "", 2, {}, "exactly one \"lomars: \" line"},
           {"stopped, other prefix", "Uploading a\n", "error: x\n", 2, {}, "exactly one \"lomars: \" line"},
           {"malformed answer", "Uploading a\nnot JSON.\n\n" + usage + "Done\n", "", 2, {}, ""},
           {"malformed answer at b, a lost", "Uploading a\nUploading b\nnot JSON.\n\n" + usage + "Done\n", "", 2, {},
            "\"a\" shown as done but not stored"},
           {"malformed answer with an error line", "Uploading a\nx\n\n" + usage + "Done\n", "lomars: x\n", 2, {},
            "malformed answer with standard error"},
           {"exit 2 after the summary", both, "lomars: x\n", 2, good, "exit 2 after the closing lines"},
           {"odd status", both, "", 3, good, "exit 3"},
           {"kept-alive connections closed, all stored", both, "", 0, good, "", true},
           {"kept-alive connections closed, b refused", bRefused, "", 1, {{"a", "AAA"}}, "", true},
           {"kept-alive connection closed, stopped at b", "Uploading a\nUploading b\n",
            "lomars: https://x/b: Send failure: Broken pipe\n", 2, {{"a", "AAA"}},
            "exit 2 where the server only closed kept-alive connections", true},
           {"signal", "Uploading a\n", "", -1, {}, "died of a signal"},
       }) {
    expect(c, run(c, truths));
  }
}

TEST_F(Check, ChangedFileMayHoldTheOldOrTheNewContentButNeverAMix) {
  // Two acceptable contents for one path: the file before the change and after it.
  const std::vector<PathTruth> truths{{"f", {"old-old-old", "NEW-NEW-NEW"}}};
  const std::string out = "Uploading f\nPositional arguments: [f]\nDone\n";
  // The torn object is 11 bytes long, just like both contents, so its length can't give it away.
  // The truncated one is the first 7 bytes of the new content, and a correct beginning is not
  // enough.
  for (const Case& c : std::vector<Case>{
           {"old", out, "", 0, {{"f", "old-old-old"}}, ""},
           {"new", out, "", 0, {{"f", "NEW-NEW-NEW"}}, ""},
           {"torn", out, "", 0, {{"f", "old-NEW-NEW"}}, "against the changed file"},
           {"truncated", out, "", 0, {{"f", "NEW-NEW"}}, "stored wrong"},
       }) {
    expect(c, run(c, truths));
  }
}

TEST_F(Check, DonePathsMustHaveBeenSentWhole) {
  const std::vector<PathTruth> truths{{"a", {"AAA"}}, {"b", {"BBB"}}};
  // Both objects are stored with the right bytes and the status fits, so the body of "b" is the
  // one thing left to object to.
  Case c{"b answered early", "Uploading a\nUploading b\nPositional arguments: [a, b]\nDone\n", "", 0,
         {{"a", "AAA"}, {"b", "BBB"}}, "\"b\" shown as done but its body did not arrive whole"};
  expect(c, run(c, truths, [](const std::string& name) { return name != "b"; }));
  // A path the run stopped at claims nothing, however its body went.
  Case stopped{"stopped at b", "Uploading a\nUploading b\n", "lomars: x\n", 2, {{"a", "AAA"}}, ""};
  // Here "b" is neither stored nor sent whole, yet no violation is expected, because it is the
  // path the run stopped at.
  expect(stopped, run(stopped, truths, [](const std::string& name) { return name != "b"; }));
}

TEST_F(Check, SecretMemoryAndHangs) {
  const std::vector<PathTruth> truths{{"a", {"A"}}};
  const std::string ok = "Uploading a\nPositional arguments: [a]\nDone\n";
  const std::map<std::string, std::string> stored{{"a", "A"}};
  // The key stands in a refusal line, and exit 1 agrees with that, so the leak is the sole
  // violation. `run` doesn't look at a case's name or expected text, which is why they are empty
  // in its copy.
  expect(Case{"key on stdout", "Uploading a\nbad key s3cret\nPositional arguments: [a]\nDone\n", "", 1, stored, "API key"},
         run(Case{"", "Uploading a\nbad key s3cret\nPositional arguments: [a]\nDone\n", "", 1, stored, ""}, truths));
  // Apart from the key this is a proper stop: exit 2 with a single "lomars: " line.
  Case leak{"key on stderr", "Uploading a\n", "lomars: s3cret rejected\n", 2, {}, "API key"};
  expect(leak, run(leak, truths));

  Case fat{"memory", ok, "", 0, stored, "peak memory 65 MiB"};
  ToolRun big;
  // 65 MiB, one above the limit; the run further down stays one below it, at 63 MiB, and must
  // pass.
  big.maxRssKiB = 65 * 1024;
  expect(fat, run(fat, truths, nullptr, big));
  ToolRun fine;
  fine.maxRssKiB = 63 * 1024;
  expect(Case{"memory under the limit", ok, "", 0, stored, ""}, run(Case{"", ok, "", 0, stored, ""}, truths, nullptr, fine));

  // A kill at the time limit also leaves status -1, like the "signal" row above. As `expect`
  // allows one violation, the hang has to be reported in place of the signal, not beside it.
  ToolRun hung;
  hung.timedOut = true;
  hung.seconds = 60;
  Case killed{"hang", "Uploading a\n", "", -1, {}, "hung"};
  expect(killed, run(killed, truths, nullptr, hung));
}

}  // namespace
}  // namespace lomars::chaos
