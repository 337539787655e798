#include "storage/answer_json.h"

#include <nlohmann/json.hpp>

#include <utility>

namespace lomars {

namespace {

using Json = nlohmann::json;

// An object or array being read. An array's items are shown as they come; an object's members wait
// until it ends, as a later member of the same name replaces an earlier one's value.
struct Frame {
  bool isObject = false;
  AnswerJson object;
  std::string pendingName;
  std::string arrayShown = "[";
  bool arrayEmpty = true;
  bool tooDeep = false;
};

class Reader : public nlohmann::json_sax<Json> {
 public:
  std::optional<AnswerJson> result() { return std::move(top_); }

  bool null() override { return value(AnswerMember::Kind::null, "null"); }
  bool boolean(bool v) override { return value(AnswerMember::Kind::other, v ? "true" : "false"); }
  bool number_integer(number_integer_t v) override { return value(AnswerMember::Kind::other, Json(v).dump()); }
  bool number_unsigned(number_unsigned_t v) override { return value(AnswerMember::Kind::other, Json(v).dump()); }
  bool number_float(number_float_t v, const string_t&) override {
    return value(AnswerMember::Kind::other, Json(v).dump());
  }
  bool string(string_t& v) override { return value(AnswerMember::Kind::text, std::move(v)); }
  bool binary(binary_t&) override { return false; }  // not in JSON text

  bool start_object(std::size_t) override { return start(true); }
  bool start_array(std::size_t) override { return start(false); }
  bool key(string_t& name) override {
    if (skipped_ == 0) frames_.back().pendingName = std::move(name);
    return true;
  }
  bool end_object() override { return end(); }
  bool end_array() override { return end(); }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  // Depth of the value that comes next: 0 for the top one.
  std::size_t depth() const { return frames_.size(); }

  bool start(bool isObject) {
    if (skipped_ > 0 || depth() > kShownDepthLimit) {
      // Kept as a mark only: nothing deeper is read into memory.
      if (skipped_++ == 0) place(AnswerMember::Kind::other, {}, true);
      return true;
    }
    Frame frame;
    frame.isObject = isObject;
    frame.object.isObject = isObject;
    frames_.push_back(std::move(frame));
    return true;
  }

  bool end() {
    if (skipped_ > 0) {
      --skipped_;
      return true;
    }
    Frame frame = std::move(frames_.back());
    frames_.pop_back();
    if (frames_.empty()) {
      top_ = std::move(frame.object);
      return true;
    }
    if (!frame.isObject) {
      frame.arrayShown += ']';
      return place(AnswerMember::Kind::other, std::move(frame.arrayShown), frame.tooDeep);
    }
    bool tooDeep = false;
    for (const AnswerMember& m : frame.object.members) tooDeep = tooDeep || m.tooDeep;
    std::optional<std::string> shown = frame.object.shown();
    return place(AnswerMember::Kind::other, shown.value_or(""), tooDeep);
  }

  bool value(AnswerMember::Kind kind, std::string shown) {
    if (skipped_ > 0) return true;
    if (depth() > kShownDepthLimit) return place(kind, {}, true);
    if (frames_.empty()) {
      top_ = AnswerJson{};  // a scalar at the top: not an object
      return true;
    }
    return place(kind, std::move(shown), false);
  }

  // Hands a finished value to the container it belongs to.
  bool place(AnswerMember::Kind kind, std::string shown, bool tooDeep) {
    Frame& into = frames_.back();
    into.tooDeep = into.tooDeep || tooDeep;
    if (!into.isObject) {
      if (!into.arrayEmpty) into.arrayShown += ", ";
      into.arrayEmpty = false;
      into.arrayShown += shown;
      return true;
    }
    AnswerJson& object = into.object;
    auto [at, added] = object.index.try_emplace(into.pendingName, object.members.size());
    if (added) object.members.push_back(AnswerMember{std::move(into.pendingName), kind, {}, false});
    AnswerMember& member = object.members[at->second];
    member.kind = kind;
    member.shown = std::move(shown);
    member.tooDeep = tooDeep;
    return true;
  }

  std::vector<Frame> frames_;
  std::size_t skipped_ = 0;  // containers open below the depth limit
  std::optional<AnswerJson> top_;
};

}  // namespace

const AnswerMember* AnswerJson::member(std::string_view name) const {
  auto it = index.find(std::string(name));
  return it == index.end() ? nullptr : &members[it->second];
}

std::optional<std::string> AnswerJson::shown() const {
  std::string out = "{";
  for (const AnswerMember& m : members) {
    if (m.tooDeep) return std::nullopt;
    if (out.size() > 1) out += ", ";
    out += m.name;
    out += ": ";
    out += m.shown;
  }
  out += '}';
  return out;
}

std::optional<AnswerJson> readAnswerJson(const std::string& text) {
  Reader reader;
  if (!Json::sax_parse(text, &reader)) return std::nullopt;
  return reader.result();
}

}  // namespace lomars
