#include "storage/header_map.h"

#include <algorithm>

namespace lomars {

namespace {
char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(),
                    [](char x, char y) { return lowerAscii(x) == lowerAscii(y); });
}

std::string toLowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = lowerAscii(c);
  return out;
}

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
