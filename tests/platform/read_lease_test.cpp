/*
 * Checks that a read lease is granted only while nobody can write to the file, that a later writer
 * ends it without a long wait, and which filesystem types are trusted to show every writer. The
 * two tests that take leases work on a fresh file opened read-only, and skip themselves where the
 * filesystem under the temporary directory grants none. A build with LOMARS_PLATFORM_POSIX defined
 * skips all three.
 */
#include "platform/read_lease.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "loopback/temp_dir.h"
#if defined(LOMARS_PLATFORM_LINUX)
#include "platform/linux/filesystem_type.h"
#endif
#include "support/lease_filesystem.h"

namespace lomars {
namespace {

using platform::ReadLeases;
using testing::TempDir;

// A file in a fresh folder, and a read-only descriptor of it.
struct ReadOnlyFile {
  // The order of the members matters: the directory must exist before the file is written, and the
  // path must be set before it is opened. On the way out the descriptor is closed first, then the
  // directory is removed.
  TempDir dir;
  std::string path = dir.write("f", std::string(8192, 'x'));
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ~ReadOnlyFile() { ::close(fd); }
};

// If the file under /proc cannot be opened, the extraction leaves the variable alone and the
// kernel's usual 45 seconds stand. The POSIX branch never calls this, hence the attribute.
[[maybe_unused]] long leaseBreakSeconds() {
  long seconds = 45;
  std::ifstream("/proc/sys/fs/lease-break-time") >> seconds;
  return seconds;
}

TEST(ReadLeases, HeldUntilSomeoneWantsToWriteWhoIsNotKeptWaiting) {
#if defined(LOMARS_PLATFORM_POSIX)
  GTEST_SKIP() << "only Linux has read leases: the POSIX build reads every file twice";
#else
  struct Case {
    std::string name;
    std::function<void(const std::string& path)> writer;
  };
  for (const Case& c : std::vector<Case>{
           {"opened for writing", [](const std::string& path) {
              int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
              EXPECT_GE(fd, 0);
              ::close(fd);
            }},
           {"opened for reading and writing", [](const std::string& path) {
              int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
              EXPECT_GE(fd, 0);
              ::close(fd);
            }},
           {"truncated by name", [](const std::string& path) { EXPECT_EQ(::truncate(path.c_str(), 10), 0); }}}) {
    // A new set of leases and a new file for each writer, so that a lease broken by one case
    // cannot affect the next.
    ReadLeases leases;
    ReadOnlyFile file;
    if (!testing::leasesTakenAt(file.path)) GTEST_SKIP() << testing::noLeases;
    ASSERT_TRUE(leases.take(file.fd)) << c.name;
    EXPECT_TRUE(leases.held(file.fd)) << c.name;

    // The writer waits in the kernel until the lease is given up; the lease's own thread does that
    // at once, instead of the kernel after its lease-break-time.
    auto start = std::chrono::steady_clock::now();
    c.writer(file.path);
    auto waited = std::chrono::steady_clock::now() - start;
    // A quarter of the break time leaves room for a slow machine and is still far below the wait
    // for the kernel: with 45 seconds the limit is 11, as whole seconds are divided.
    EXPECT_LT(waited, std::chrono::seconds(leaseBreakSeconds()) / 4) << c.name << ": the writer was kept waiting";
    EXPECT_FALSE(leases.held(file.fd)) << c.name;
    leases.release(file.fd);
  }
#endif
}

TEST(ReadLeases, NoneWhileSomeoneHasTheFileOpenForWriting) {
#if defined(LOMARS_PLATFORM_POSIX)
  GTEST_SKIP() << "only Linux has read leases: the POSIX build reads every file twice";
#else
  ReadLeases leases;
  ReadOnlyFile file;
  if (!testing::leasesTakenAt(file.path)) GTEST_SKIP() << testing::noLeases;
  {
    int writer = ::open(file.path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    EXPECT_FALSE(leases.take(file.fd)) << "a descriptor open for writing";
    ::close(writer);
  }
  {
    // A database's way: the descriptor is closed, the shared writable mapping it made stays.
    int writer = ::open(file.path.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    // The mapping holds its own reference to the open file, so the kernel goes on counting a
    // writer after the descriptor is closed.
    void* mapped = ::mmap(nullptr, 8192, PROT_READ | PROT_WRITE, MAP_SHARED, writer, 0);
    ::close(writer);
    ASSERT_NE(mapped, MAP_FAILED);
    EXPECT_FALSE(leases.take(file.fd)) << "a shared writable mapping";
    ::munmap(mapped, 8192);
  }
  // With every writer gone, the lease is granted.
  EXPECT_TRUE(leases.take(file.fd));
  leases.release(file.fd);
  EXPECT_FALSE(leases.held(file.fd)) << "released";
#endif
}

TEST(ReadLeases, OnlyWhereEveryWriteGoesThroughThisKernel) {
#if defined(LOMARS_PLATFORM_POSIX)
  GTEST_SKIP() << "only Linux has read leases: the POSIX build reads every file twice";
#else
  struct Case {
    const char* name;
    long type;
    bool seen;
  };
  // The refused types can change without an open that this kernel sees on the same file: other
  // machines write to network filesystems, a FUSE server can change its data itself, and the
  // layers below an overlay can be written to directly. For btrfs, 0x9123683E less 2^32 is
  // -0x6EDC97C2, so both spellings must give the same answer.
  for (const Case& c : {Case{"ext4", 0xEF53, true}, Case{"xfs", 0x58465342, true}, Case{"tmpfs", 0x01021994, true},
                        // f_type is a signed word: a magic number past 2^31 may come sign-extended.
                        Case{"btrfs", 0x9123683E, true}, Case{"btrfs, sign-extended", -0x6EDC97C2, true},
                        Case{"nfs", 0x6969, false}, Case{"smb2", 0xFE534D42, false},
                        Case{"fuse", 0x65735546, false}, Case{"overlayfs", 0x794C7630, false},
                        Case{"9p", 0x01021997, false}, Case{"ceph", 0x00C36400, false},
                        Case{"procfs", 0x9FA0, false}})
    EXPECT_EQ(platform::leaseSeesEveryWriter(c.type), c.seen) << c.name;
#endif
}

}  // namespace
}  // namespace lomars
