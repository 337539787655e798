#pragma once

#include <cstdint>
#include <span>

namespace lomars {

// Whether a filesystem type, as fstatfs's f_type gives it, is one of `types` (magic numbers such as
// those of <linux/magic.h>). f_type is a signed word that may come sign-extended: only its 32 bits
// count, as the magic numbers have no more.
bool isFilesystemAmong(long filesystemType, std::span<const std::uint32_t> types);

}  // namespace lomars
