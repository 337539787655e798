// The command line as the tool parses it: the input is split into arguments at NUL bytes, which is
// how a real argv can't hold them either. Malformed lines must end in FormatError, never in anything
// else (a std::logic_error here would be a programming error reachable from the outside).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "errors.h"
#include "fuzz_check.h"
#include "lomars_main.h"

namespace lomars::fuzz {
namespace {

std::vector<std::string> splitAtNul(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> arguments;
  std::string current;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      arguments.push_back(std::move(current));
      current.clear();
    } else {
      current += static_cast<char>(data[i]);
    }
  }
  if (size > 0) arguments.push_back(std::move(current));
  return arguments;
}

// `part` appears in `whole` in the same order, each element matched at most once.
bool isSubsequence(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
  auto at = whole.begin();
  for (const std::string& p : part) {
    at = std::find(at, whole.end(), p);
    if (at == whole.end()) return false;
    ++at;
  }
  return true;
}

void check(const std::vector<std::string>& arguments) {
  static const OptionParser parser = buildParser();
  ParsedArguments parsed;
  try {
    parsed = parser.parseArguments(arguments);
  } catch (const FormatError& e) {
    require(!e.message.empty(), "a refusal says why");
    return;
  }
  require(parsed.allArguments == arguments, "allArguments is the list as passed in");
  require(isSubsequence(parsed.positionals, arguments), "positionals come from the arguments, in order");
  for (const std::string& name : parsed.given) {
    require(std::find(parsed.knownFlags.begin(), parsed.knownFlags.end(), name) !=
                parsed.knownFlags.end(),
            "only flags of the table are given");
  }
  // Asking about each known flag must not be mistaken for a programming error.
  for (const std::string& name : parsed.knownFlags) {
    require(parsed.wasGiven(name) == (parsed.given.count(name) > 0), "wasGiven agrees with given");
  }
  // Everything after the first "--" is a positional, as written.
  const auto doubleHyphen = std::find(arguments.begin(), arguments.end(), std::string("--"));
  if (doubleHyphen != arguments.end()) {
    const std::vector<std::string> after(doubleHyphen + 1, arguments.end());
    require(parsed.positionals.size() >= after.size() &&
                std::equal(after.begin(), after.end(), parsed.positionals.end() - after.size()),
            "the arguments after -- end the positionals");
  }
}

}  // namespace
}  // namespace lomars::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  lomars::fuzz::check(lomars::fuzz::splitAtNul(data, size));
  return 0;
}
