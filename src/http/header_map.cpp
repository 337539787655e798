/*
 * Looks fields up and changes them through two structures that must stay in step: the ordered
 * entries and the index of their places, keyed by lower-cased name.
 */
#include "http/header_map.h"

#include <utility>

namespace lomars {

// The pointer leads into the vector, so adding or removing a field may leave it dangling.
const std::string* HeaderMap::find(std::string_view name) const {
  auto it = index_.find(toLowerAscii(name));
  return it == index_.end() ? nullptr : &entries_[it->second].second;
}

std::string* HeaderMap::findToChange(std::string_view name) {
  return const_cast<std::string*>(std::as_const(*this).find(name));
}

void HeaderMap::set(std::string_view name, std::string_view value) {
  if (std::string* present = findToChange(name)) {
    *present = value;
    return;
  }
  // The size before the entry is added is the place it will take: 0 for the first field.
  index_.emplace(toLowerAscii(name), entries_.size());
  entries_.emplace_back(name, value);
}

void HeaderMap::append(std::string_view name, std::string_view separator, std::string_view value) {
  if (std::string* present = findToChange(name)) {
    present->append(separator).append(value);
    return;
  }
  set(name, value);
}

bool HeaderMap::contains(std::string_view name) const { return index_.count(toLowerAscii(name)) > 0; }

std::optional<std::string> HeaderMap::get(std::string_view name) const {
  auto it = index_.find(toLowerAscii(name));
  if (it == index_.end()) return std::nullopt;
  return entries_[it->second].second;
}

void HeaderMap::remove(std::string_view name) {
  auto it = index_.find(toLowerAscii(name));
  if (it == index_.end()) return;
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(it->second));
  // Erasing shifts each later entry down one (of places 0, 1, 2, removing 1 turns 2 into 1), so
  // the places are numbered afresh.
  index_.clear();
  for (std::size_t i = 0; i < entries_.size(); ++i) index_.emplace(toLowerAscii(entries_[i].first), i);
}

}  // namespace lomars
