#pragma once

#include <cstdint>
#include <span>

namespace lomars::platform {

// Whether a filesystem type, as fstatfs's f_type gives it, is one of `types` (magic numbers such as
// those of <linux/magic.h>). f_type is a signed word that may come sign-extended: only its 32 bits
// count, as the magic numbers have no more.
bool isFilesystemAmong(long filesystemType, std::span<const std::uint32_t> types);

// Whether the files of a filesystem of this type are made up by the kernel as they are read, their
// reported size telling nothing of their content: proc, sysfs, debugfs, tracefs, configfs,
// securityfs, cgroup (v1 and v2) and efivarfs. sysfs reports 4096 bytes for a file that holds a few,
// proc 0 for one that holds many.
bool madeUpAsRead(long filesystemType);

// Whether, on a filesystem of this type, every change to a file's content passes through this
// kernel, which then breaks any read lease on the file before the change can be made. Not so on
// network and cluster filesystems (another machine writes without this kernel knowing), on FUSE (its
// daemon serves what it likes) or on stacked ones such as overlayfs (a layer below can change on its
// own): there a lease would prove nothing.
bool leaseSeesEveryWriter(long filesystemType);

}  // namespace lomars::platform
