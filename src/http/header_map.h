#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "text/ascii.h"

namespace lomars {

// HTTP header fields in the order their names were first set. Names compare without regard to ASCII
// case; setting a name that is present replaces the value but keeps the name's first spelling and its
// place. A request has a handful of fields, but an answer may bring thousands of them: each name is
// found through an index by its lower-case form, so reading a whole answer's head stays linear.
class HeaderMap {
 public:
  using Entry = std::pair<std::string, std::string>;

  void set(std::string_view name, std::string_view value);
  // Adds `value` after the present one, with `separator` between them; as set() when `name` is absent.
  void append(std::string_view name, std::string_view separator, std::string_view value);
  bool contains(std::string_view name) const;
  std::optional<std::string> get(std::string_view name) const;
  // The value of `name` in place, without a copy; null when absent.
  const std::string* find(std::string_view name) const;
  void remove(std::string_view name);

  const std::vector<Entry>& entries() const { return entries_; }
  std::size_t size() const { return entries_.size(); }

 private:
  std::string* findToChange(std::string_view name);

  std::vector<Entry> entries_;
  std::unordered_map<std::string, std::size_t> index_;  // lower-case name -> place in entries_
};

}  // namespace lomars
