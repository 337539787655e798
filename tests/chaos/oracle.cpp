/*
 * Judges one finished run of the tool from its output, exit status and stored objects, and returns
 * a line of text for each rule broken. It works in two stages: readTranscript turns standard
 * output into one section per path plus an ending, and check holds that reading against the exit
 * status, standard error and the evidence. The sections follow the order of the given paths, which
 * lets check pair them with its truths by index. An output that fits no ending stops the judging
 * early, since the later rules rest on the sections.
 */
#include "chaos/oracle.h"

#include <algorithm>

namespace lomars::chaos {
namespace {

// Lines come back without their line feed, and an empty text counts as ending with one. "a\n\nb"
// gives "a", "" and "b" with endsWithNewline false; "a\n" gives just "a" with true, not an extra
// empty line.
std::vector<std::string> splitLines(const std::string& text, bool& endsWithNewline) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) {
      lines.push_back(text.substr(at));
      endsWithNewline = false;
      return lines;
    }
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  endsWithNewline = true;
  return lines;
}

std::string listText(const std::vector<std::string>& items) {
  std::string text = "[";
  for (std::size_t i = 0; i < items.size(); ++i) text += (i ? ", " : "") + items[i];
  return text + "]";
}

// Cuts at 160 bytes so that a long output can't swamp the report; the dots mark a cut.
std::string quoted(const std::string& text) {
  constexpr std::size_t kShown = 160;
  std::string shown = text.size() > kShown ? text.substr(0, kShown) + "..." : text;
  return "\"" + shown + "\"";
}

// How stored bytes differ from what the file held, briefly.
std::string difference(const std::string& stored, const std::string& expected) {
  // The four-iterator form stops at the end of the shorter string, so a truncated object is
  // reported at its own length: "abc" against "abcd" differs at byte 3.
  auto mismatch = std::mismatch(stored.begin(), stored.end(), expected.begin(), expected.end());
  std::size_t at = static_cast<std::size_t>(mismatch.first - stored.begin());
  return std::to_string(stored.size()) + " bytes stored, " + std::to_string(expected.size()) +
         " expected, first difference at byte " + std::to_string(at);
}

}  // namespace

// Every early return leaves the ending at its default, Unreadable, and sets problem to say why.
Transcript readTranscript(const std::string& out, const std::vector<std::string>& paths) {
  Transcript t;
  bool newline = true;
  std::vector<std::string> lines = splitLines(out, newline);
  if (!newline) {
    t.problem = "standard output does not end with a line feed";
    return t;
  }
  const std::string summary = "Positional arguments: " + listText(paths);

  // The malformed-answer ending: <message>, "", "Usage: lomars ...", the usage, "Done".
  std::size_t end = lines.size();
  bool malformed = false;
  // Starts at 1 because the message line sits before the empty one. With "Uploading a", "bad", "",
  // "Usage: lomars x", "Done" the match is at i = 2, so end becomes 1 and only the first line is
  // left for the sections.
  for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
    if (lines[i].empty() && lines[i + 1].rfind("Usage: lomars ", 0) == 0) {
      if (lines.back() != "Done") {
        t.problem = "the usage after an answer's message is not followed by \"Done\"";
        return t;
      }
      malformed = true;
      end = i - 1;   // the message line belongs to the ending, not to the path
      break;
    }
  }
  // The summary must match the whole path list exactly, in order; the size test keeps the index
  // from wrapping below zero.
  bool summarised = !malformed && lines.size() >= 2 && lines[lines.size() - 2] == summary && lines.back() == "Done";
  if (summarised) end = lines.size() - 2;

  std::size_t next = 0;   // index into paths
  for (std::size_t i = 0; i < end; ++i) {
    const std::string& line = lines[i];
    // Only the next expected path opens a section, so a path given twice gets two sections, and an
    // "Uploading" line out of turn is kept as a refusal of the current one.
    if (next < paths.size() && line == "Uploading " + paths[next]) {
      t.sections.push_back(PathSection{paths[next], false, {}});
      ++next;
      continue;
    }
    if (t.sections.empty()) {
      t.problem = "line " + std::to_string(i + 1) + " before any \"Uploading\" line: " + quoted(line);
      return t;
    }
    PathSection& section = t.sections.back();
    // Counts only once and before any refusal; a repeat or a late one is taken as a refusal line.
    if (line == "File exists, updating " + section.path + " instead" && !section.updating && section.refusals.empty())
      section.updating = true;
    else
      section.refusals.push_back(line);
  }
  if (malformed) {
    if (t.sections.empty()) {
      t.problem = "an answer's message before any \"Uploading\" line";
      return t;
    }
    t.ending = Transcript::Ending::MalformedAnswer;
  } else if (summarised) {
    // There can't be more sections than paths, so a difference means that some path was never
    // reached.
    if (t.sections.size() != paths.size()) {
      t.problem = "the closing lines after " + std::to_string(t.sections.size()) + " of " +
                  std::to_string(paths.size()) + " paths";
      return t;
    }
    t.ending = Transcript::Ending::Summary;
  } else {
    // Without closing lines, nothing but the sections: a "Done" or a summary here is misplaced.
    for (const auto& section : t.sections)
      for (const auto& line : section.refusals)
        if (line == "Done" || line.rfind("Positional arguments: ", 0) == 0) {
          t.problem = "closing lines out of place: " + quoted(line);
          return t;
        }
    t.ending = Transcript::Ending::Stopped;
  }
  return t;
}

// Each truth needs at least one accepted content, because the mismatch report reads the first, and
// evidence.stored must be callable.
std::vector<std::string> check(const std::vector<PathTruth>& truths, const Evidence& evidence, const Limits& limits) {
  std::vector<std::string> broken;
  const ToolRun& run = evidence.run;
  if (run.timedOut) broken.push_back("the tool hung and was killed after " + std::to_string(run.seconds) + " s");
  if (!limits.secret.empty() &&
      (run.out.find(limits.secret) != std::string::npos || run.err.find(limits.secret) != std::string::npos))
    broken.push_back("the API key appears in the output");
  if (run.maxRssKiB > limits.maxRssKiB)
    broken.push_back("peak memory " + std::to_string(run.maxRssKiB / 1024) + " MiB, over the limit of " +
                     std::to_string(limits.maxRssKiB / 1024) + " MiB");

  std::vector<std::string> paths;
  for (const auto& truth : truths) paths.push_back(truth.path);
  Transcript t = readTranscript(run.out, paths);
  if (t.ending == Transcript::Ending::Unreadable) {
    broken.push_back("standard output fits no ending: " + t.problem);
    return broken;
  }

  std::size_t refused = 0;
  for (const auto& section : t.sections) refused += section.refusals.empty() ? 0 : 1;
  // The first line feed must be the last byte, which rules out a second line. Empty text fails the
  // prefix test first, so size() - 1 is not reached with size 0.
  bool oneErrorLine = run.err.rfind("lomars: ", 0) == 0 && run.err.find('\n') == run.err.size() - 1;
  switch (run.status) {
    case 0:
      if (t.ending != Transcript::Ending::Summary) broken.push_back("exit 0 without the closing lines");
      else if (refused > 0) broken.push_back("exit 0 with " + std::to_string(refused) + " refused path(s)");
      if (!run.err.empty()) broken.push_back("exit 0 with standard error " + quoted(run.err));
      break;
    case 1:
      if (t.ending != Transcript::Ending::Summary) broken.push_back("exit 1 without the closing lines");
      else if (refused == 0) broken.push_back("exit 1 with no refusal line");
      if (!run.err.empty()) broken.push_back("exit 1 with standard error " + quoted(run.err));
      break;
    case 2:
      if (t.ending == Transcript::Ending::MalformedAnswer) {
        if (!run.err.empty()) broken.push_back("exit 2 after a malformed answer with standard error " + quoted(run.err));
      } else if (t.ending == Transcript::Ending::Stopped) {
        if (!oneErrorLine) broken.push_back("exit 2 without exactly one \"lomars: \" line: " + quoted(run.err));
        if (t.sections.empty()) broken.push_back("exit 2 before any path");
      } else {
        broken.push_back("exit 2 after the closing lines");
      }
      if (evidence.closedKeptAliveOnly) broken.push_back("exit 2 where the server only closed kept-alive connections");
      break;
    default:
      if (!run.timedOut)
        broken.push_back(run.status < 0 ? "the tool died of a signal" : "exit " + std::to_string(run.status));
  }

  // Done: a section without a refusal line, unless the run stopped at it.
  std::size_t settled = t.sections.size();
  // The last section of a run that stopped is where it failed, so it claims nothing: three
  // sections settle two paths after a stop, but all three after a summary.
  if (t.ending != Transcript::Ending::Summary && settled > 0) --settled;
  for (std::size_t i = 0; i < settled; ++i) {
    const PathSection& section = t.sections[i];
    if (!section.refusals.empty()) continue;
    // In range because readTranscript opens sections in path order and never more than there are
    // truths.
    const PathTruth& truth = truths[i];
    std::optional<std::string> stored = evidence.stored(truth.path);
    if (!stored) {
      broken.push_back(quoted(truth.path) + " shown as done but not stored");
    } else if (std::find(truth.accepted.begin(), truth.accepted.end(), *stored) == truth.accepted.end()) {
      std::string text = quoted(truth.path) + " shown as done but stored wrong: " + difference(*stored, truth.accepted.front());
      if (truth.accepted.size() > 1) text += "; against the changed file: " + difference(*stored, truth.accepted.back());
      broken.push_back(text);
    }
    // An empty sentWhole skips this rule. It is checked even when the stored bytes are right, as
    // an answer may have come before the whole body.
    if (evidence.sentWhole && !evidence.sentWhole(truth.path))
      broken.push_back(quoted(truth.path) + " shown as done but its body did not arrive whole before the answer");
  }
  return broken;
}

}  // namespace lomars::chaos
