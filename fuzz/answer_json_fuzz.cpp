// The JSON reader of answers against nlohmann's own document parser, the reader the tool used before:
// the input (the whole of it, as an answer's body) must be accepted by both or by neither, and for an
// object the members must come in the same order, of the same kinds, each shown as the document shows
// it, with the depth limit falling on the same members. A bug in the one-pass reader (a member put
// in the wrong place, a repeated name taken wrongly, an array item lost) shows as a difference.

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "fuzz_check.h"
#include "storage/answer_json.h"

namespace lomars::fuzz {
namespace {

using Document = nlohmann::ordered_json;

struct TooDeep {};

// How the refusal showed a value before: {name: value, ...}, [a, b], text unquoted, the rest as JSON.
void show(const Document& value, std::string& out, std::size_t depth) {
  if (depth > kShownDepthLimit) throw TooDeep{};
  if (value.is_string()) {
    out += value.get_ref<const std::string&>();
  } else if (value.is_object()) {
    out += '{';
    bool first = true;
    for (const auto& [name, member] : value.items()) {
      if (!first) out += ", ";
      first = false;
      out += name + ": ";
      show(member, out, depth + 1);
    }
    out += '}';
  } else if (value.is_array()) {
    out += '[';
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (i > 0) out += ", ";
      show(value[i], out, depth + 1);
    }
    out += ']';
  } else {
    out += value.dump();
  }
}

void check(const std::string& text) {
  Document document = Document::parse(text, nullptr, /*allow_exceptions=*/false);
  std::optional<AnswerJson> read = readAnswerJson(text);
  require(document.is_discarded() == !read.has_value(), "both readers accept the same texts");
  if (!read) return;
  require(document.is_object() == read->isObject, "both readers see an object alike");
  if (!read->isObject) return;
  require(document.size() == read->members.size(), "the same number of members");
  std::size_t i = 0;
  for (const auto& [name, value] : document.items()) {
    const AnswerMember& member = read->members[i++];
    require(member.name == name, "the members in the same order");
    require(read->member(name) == &member, "each member found by its name");
    AnswerMember::Kind kind = value.is_null()     ? AnswerMember::Kind::null
                              : value.is_string() ? AnswerMember::Kind::text
                                                  : AnswerMember::Kind::other;
    require(member.kind == kind, "each member of the same kind");
    std::string shown;
    bool tooDeep = false;
    try {
      show(value, shown, 1);
    } catch (const TooDeep&) {
      tooDeep = true;
    }
    require(member.tooDeep == tooDeep, "the depth limit falls on the same members");
    require(tooDeep || member.shown == shown, "each member shown alike");
  }
}

}  // namespace
}  // namespace lomars::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  lomars::fuzz::check(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
