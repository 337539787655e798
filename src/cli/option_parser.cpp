/*
 * Sorts an argument list into flags and positionals against a table filled through addFlag, and
 * lays the same table out as help text. parseArguments tries each argument as a lone short flag,
 * then as a cluster, then as a long flag, and what no branch claims becomes a positional. Flags
 * are recorded under their long name whichever form was typed, and unknown flags or unwanted
 * values end in FormatError. Add flags before parsing, because the result carries its own list of
 * known names for wasGiven to check.
 */
#include "cli/option_parser.h"

#include <algorithm>
#include <stdexcept>

#include "errors.h"

namespace lomars {

namespace {

bool isAsciiAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool isLongNameChar(char c) { return isAsciiAlnum(c) || c == '-' || c == '_'; }

bool holdsLineBreak(std::string_view text) {
  return text.find_first_of("\r\n") != std::string_view::npos;
}

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

}  // namespace

// A name outside the table throws instead of returning false, so a misspelt query in the program
// can't pass for a flag the user left out.
bool ParsedArguments::wasGiven(std::string_view longName) const {
  if (std::find(knownFlags.begin(), knownFlags.end(), longName) == knownFlags.end())
    throw std::logic_error("no flag named " + std::string(longName));
  return given.count(std::string(longName)) > 0;
}

void OptionParser::addFlag(FlagSpec flag) { flags_.push_back(std::move(flag)); }

const FlagSpec* OptionParser::byShortName(char c) const {
  for (const FlagSpec& f : flags_)
    if (f.shortName != '\0' && f.shortName == c) return &f;
  return nullptr;
}

const FlagSpec* OptionParser::byLongName(std::string_view name) const {
  for (const FlagSpec& f : flags_)
    if (f.longName == name) return &f;
  return nullptr;
}

ParsedArguments OptionParser::parseArguments(const std::vector<std::string>& arguments) const {
  ParsedArguments parsed;
  parsed.allArguments = arguments;
  for (const FlagSpec& f : flags_) parsed.knownFlags.push_back(f.longName);

  std::vector<std::string> afterDoubleHyphen;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& arg = arguments[i];

    // Only the first "--" is dropped: "a -- b -- c" gives the positionals a, b, --, c.
    if (arg == "--") {
      afterDoubleHyphen.assign(arguments.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                               arguments.end());
      break;
    }

    // A lone short flag such as -x.
    if (arg.size() == 2 && arg[0] == '-' && isAsciiAlnum(arg[1])) {
      const FlagSpec* flag = byShortName(arg[1]);
      if (!flag) throw FormatError("Could not find an option or flag " + quoted(arg) + ".");
      parsed.given.insert(flag->longName);
      continue;
    }

    // A cluster of short flags such as -hv; anything glued to the run is a value, which flags refuse.
    if (arg.size() >= 2 && arg[0] == '-' && isAsciiAlnum(arg[1])) {
      // For -hv=1 the scan stops at 3, which makes run "hv" and rest "=1".
      std::size_t runEnd = 1;
      while (runEnd < arg.size() && isAsciiAlnum(arg[runEnd])) ++runEnd;
      std::string_view run(arg.data() + 1, runEnd - 1);
      std::string_view rest(arg.data() + runEnd, arg.size() - runEnd);
      // With a line break in the rest, the argument falls through and ends up a positional.
      if (!holdsLineBreak(rest)) {
        auto unknown = [](char c) {
          return FormatError("Could not find an option with short name " +
                             quoted(std::string("-") + c) + ".");
        };
        // Checked before the value, so an unknown first letter is reported as unknown. With h
        // known, -hv=1 is refused as h given the value "v=1".
        if (!byShortName(run[0])) throw unknown(run[0]);
        if (!rest.empty())
          throw FormatError("Option " + quoted(std::string("-") + run[0]) +
                            " is a flag and cannot handle value " +
                            quoted(std::string(run.substr(1)) + std::string(rest)) + ".");
        for (char c : run) {
          const FlagSpec* flag = byShortName(c);
          if (!flag) throw unknown(c);
          parsed.given.insert(flag->longName);
        }
        continue;
      }
    }

    // A long flag, possibly written with a value: --name or --name=value.
    if (arg.size() >= 2 && arg[0] == '-' && arg[1] == '-') {
      std::string_view body(arg.data() + 2, arg.size() - 2);
      std::size_t eq = body.find('=');
      std::string_view name = body.substr(0, eq);
      bool hasValue = eq != std::string_view::npos;
      std::string_view value = hasValue ? body.substr(eq + 1) : std::string_view();
      // An empty name passes all_of, so --=x goes on to the lookup, while "--a b" fails on the
      // space and becomes a positional.
      bool looksLikeOption =
          std::all_of(name.begin(), name.end(), isLongNameChar) && !holdsLineBreak(value);
      if (looksLikeOption) {
        if (const FlagSpec* flag = byLongName(name)) {
          if (hasValue)
            throw FormatError("Flag option " + quoted(name) + " should not be given a value.");
          parsed.given.insert(flag->longName);
          continue;
        }
        // Reached only after the exact lookup failed, so a flag whose own name starts with "no-"
        // still works.
        if (name.substr(0, 3) == "no-" && byLongName(name.substr(3)))
          throw FormatError("Cannot negate option " + quoted(name) + ".");
        throw FormatError("Could not find an option named " + quoted(name) + ".");
      }
    }

    // A lone "-" and an empty argument also land here.
    parsed.positionals.push_back(arg);
  }
  parsed.positionals.insert(parsed.positionals.end(), afterDoubleHyphen.begin(),
                            afterDoubleHyphen.end());
  return parsed;
}

std::string OptionParser::usageText() const {
  auto shortCell = [](const FlagSpec& f) {
    return f.shortName == '\0' ? std::string() : std::string("-") + f.shortName + ", ";
  };
  std::size_t shortWidth = 0, longWidth = 0;
  for (const FlagSpec& f : flags_) {
    shortWidth = std::max(shortWidth, shortCell(f).size());
    // Two for the leading "--" and four for the gap before the help text: a seven-letter name
    // gives 13.
    longWidth = std::max(longWidth, f.longName.size() + 2 + 4);
  }
  std::string text;
  for (const FlagSpec& f : flags_) {
    if (!text.empty()) text += '\n';
    std::string cell = shortCell(f);
    cell.resize(shortWidth, ' ');
    std::string longCell = "--" + f.longName;
    longCell.resize(longWidth, ' ');
    text += cell + longCell + f.helpText;
  }
  return text;
}

}  // namespace lomars
