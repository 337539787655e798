#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace lomars {

// One on/off flag of the command line. Flags take no value and cannot be negated.
struct FlagSpec {
  std::string longName;
  char shortName = '\0';  // '\0': the flag has no short form
  std::string helpText;
};

struct ParsedArguments {
  std::set<std::string> given;          // long names of the flags that occurred
  std::vector<std::string> positionals; // every non-flag argument, in command-line order
  std::vector<std::string> allArguments;// the argument list exactly as passed in

  // Asking about a flag that isn't in the table is a programming error, so it throws
  // std::logic_error rather than a FormatError.
  bool wasGiven(std::string_view longName) const;

  std::vector<std::string> knownFlags;  // the table's long names, to catch such mistakes
};

class OptionParser {
 public:
  void addFlag(FlagSpec flag);

  // Throws FormatError on the first malformed argument; nothing of a failed parse is kept.
  ParsedArguments parseArguments(const std::vector<std::string>& arguments) const;

  // One line per flag, in table order, without a line feed at the end.
  std::string usageText() const;

 private:
  const FlagSpec* byShortName(char c) const;
  const FlagSpec* byLongName(std::string_view name) const;

  std::vector<FlagSpec> flags_;
};

}  // namespace lomars
