#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace lomars {

// The top level of a JSON answer, read in one pass in time linear in its length.
//
// What the tool needs of an answer is a few text members by name and, for a refusal without a
// message, the whole object shown as text in the order the service wrote it. A parsed document in an
// order-keeping map would do both, but such a map finds a name by walking its members, so an answer
// of many members takes quadratic time; here each object's members are indexed by name, and each
// value below the top is kept only as the text it shows as.
//
// Names are read as JSON objects are: a name that comes again keeps its first place and takes its
// last value.
struct AnswerMember {
  enum class Kind { null, text, other };
  std::string name;
  Kind kind = Kind::null;
  // A text member's text; otherwise the value as the refusal shows it: {name: value, ...} for an
  // object, [a, b] for an array, JSON's own spelling for a number, true, false and null.
  std::string shown;
  // Somewhere inside, a value is nested deeper than a shown value may be.
  bool tooDeep = false;
};

struct AnswerJson {
  bool isObject = false;
  std::vector<AnswerMember> members;  // an object's, in first-appearance order
  std::unordered_map<std::string, std::size_t> index;

  const AnswerMember* member(std::string_view name) const;
  // The object as a refusal shows it; nullopt when a value in it is nested too deeply to be shown.
  std::optional<std::string> shown() const;
};

// How deep a value may lie and still be shown: the top object's members are at depth 1.
constexpr std::size_t kShownDepthLimit = 256;

// nullopt when `text` isn't one JSON value (with white space around it).
std::optional<AnswerJson> readAnswerJson(const std::string& text);

}  // namespace lomars
