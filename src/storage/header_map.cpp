/*
 * Keeps header fields in a flat list searched from the front; set overwrites a matching entry or
 * else appends one, so a name occurs at most once and get can stop at its first match.
 */
#include "storage/header_map.h"

#include <algorithm>

namespace lomars {

void HeaderMap::set(std::string_view name, std::string_view value) {
  for (Entry& e : entries_) {
    if (equalsIgnoringCase(e.first, name)) {
      e.second = value;
      return;
    }
  }
  entries_.emplace_back(name, value);
}

bool HeaderMap::contains(std::string_view name) const { return get(name).has_value(); }

std::optional<std::string> HeaderMap::get(std::string_view name) const {
  for (const Entry& e : entries_)
    if (equalsIgnoringCase(e.first, name)) return e.second;
  return std::nullopt;
}

void HeaderMap::remove(std::string_view name) {
  std::erase_if(entries_, [&](const Entry& e) { return equalsIgnoringCase(e.first, name); });
}

}  // namespace lomars
