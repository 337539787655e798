#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "storage/ascii.h"

namespace lomars {

// HTTP header fields in the order their names were first set. Names compare without regard to ASCII
// case; setting a name that is present replaces the value but keeps the name's first spelling and its
// place. A handful of entries at most, so a flat list beats any index.
class HeaderMap {
 public:
  using Entry = std::pair<std::string, std::string>;

  void set(std::string_view name, std::string_view value);
  bool contains(std::string_view name) const;
  std::optional<std::string> get(std::string_view name) const;
  void remove(std::string_view name);

  const std::vector<Entry>& entries() const { return entries_; }
  std::size_t size() const { return entries_.size(); }

 private:
  std::vector<Entry> entries_;
};

}  // namespace lomars
