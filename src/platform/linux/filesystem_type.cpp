#include "platform/linux/filesystem_type.h"

#include <linux/magic.h>

#include <algorithm>
#include <array>

namespace lomars::platform {

namespace {

// Not in every kernel's headers: fs/configfs/mount.c.
constexpr std::uint32_t configfsMagic = 0x62656570;

constexpr std::array<std::uint32_t, 9> filesystemsMadeUpAsRead = {
    PROC_SUPER_MAGIC, SYSFS_MAGIC,        DEBUGFS_MAGIC,       TRACEFS_MAGIC,  configfsMagic,
    SECURITYFS_MAGIC, CGROUP_SUPER_MAGIC, CGROUP2_SUPER_MAGIC, EFIVARFS_MAGIC};

// Local filesystems whose files change only through this kernel's calls: ext2, ext3 and ext4 share
// their magic number.
constexpr std::array<std::uint32_t, 5> filesystemsSeenWhole = {
    EXT4_SUPER_MAGIC, XFS_SUPER_MAGIC, BTRFS_SUPER_MAGIC, TMPFS_MAGIC, F2FS_SUPER_MAGIC};

}  // namespace

bool isFilesystemAmong(long filesystemType, std::span<const std::uint32_t> types) {
  return std::find(types.begin(), types.end(), static_cast<std::uint32_t>(filesystemType)) != types.end();
}

bool madeUpAsRead(long filesystemType) { return isFilesystemAmong(filesystemType, filesystemsMadeUpAsRead); }

bool leaseSeesEveryWriter(long filesystemType) { return isFilesystemAmong(filesystemType, filesystemsSeenWhole); }

}  // namespace lomars::platform
