#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace lomars {

// One row of the built-in table from file-name extension (without its dot) to the media type
// that an upload of such a file declares.
struct ExtensionRow {
  std::string_view key;
  std::string_view value;
};

// All rows, sorted by key. The table is fixed at build time; nothing can add to it, so every
// upload of the same name declares the same type.
std::span<const ExtensionRow> extensionRows();

// The value of the row whose key equals `key` exactly, letter case included.
std::optional<std::string_view> lookupExtension(std::string_view key);

}  // namespace lomars
