/*
 * Opens files through OpenFile and compares their size, contents and digest with the same bytes
 * read by std::ifstream or written by the test. Files under /proc and /sys report a size other
 * than what they hold, so their true size has to be known once open returns, and a byte limit
 * given to open makes it throw FileError when they hold more. Ordinary files in a TempDir are
 * changed after opening, to see what hasChanged and digest make of it.
 */
#include "storage/file/local_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "errors.h"
#include "loopback/temp_dir.h"
#if defined(LOMARS_PLATFORM_LINUX)
#include "platform/linux/filesystem_type.h"
#endif

namespace lomars {
namespace {

using testing::TempDir;

// Asks for 10 bytes more than size(), so a file that serves more than it claims shows up as a
// longer string; the count from readAt then trims the buffer to what was read.
std::string readAll(const OpenFile& file) {
  std::string out(file.size() + 10, '\0');
  out.resize(file.readAt(out.data(), out.size(), 0));
  return out;
}

ContentDigest digestOf(const std::string& bytes) {
  ContentHash hash;
  hash.add(bytes.data(), bytes.size());
  return hash.digest();
}

TEST(OpenFile, AFileReportedEmptyIsReadWholeWhenOpened) {
  std::ifstream stream("/proc/version", std::ios::binary);
  std::string expected((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(expected.empty());
  OpenFile file = OpenFile::open("/proc/version");
  EXPECT_EQ(file.opened().size, 0u) << "as the system reports it";
  EXPECT_EQ(file.size(), expected.size());
  EXPECT_EQ(readAll(file), expected);
  std::string tail(4, '\0');
  // Two bytes before the end, a request for 4 gives the short count 2 rather than an error.
  EXPECT_EQ(file.readAt(tail.data(), tail.size(), expected.size() - 2), 2u);
  EXPECT_EQ(tail.substr(0, 2), expected.substr(expected.size() - 2));
  EXPECT_FALSE(file.hasChanged());
  EXPECT_EQ(file.digest(), digestOf(expected));
  // The range is half-open: digest(2, 5) covers bytes 2, 3 and 4, hence substr(2, 3).
  EXPECT_EQ(file.digest(2, 5), digestOf(expected.substr(2, 3)));
}

TEST(OpenFile, AFileReportedEmptyPastTheLimitIsRefused) {
  try {
    OpenFile::open("/proc/self/status", nullptr, 16);
    ADD_FAILURE() << "opened";
  } catch (const FileError& e) {
    EXPECT_EQ(std::string(e.what()), "cannot read /proc/self/status: reported as empty, but holds more than 16 bytes");
  }
  // Without the limit the same path opens, so the refusal above came from the 16. The text can
  // differ from one open to the next, which is why only a lower bound is checked.
  EXPECT_GT(OpenFile::open("/proc/self/status").size(), 16u);
}

// sysfs reports 4096 bytes for a file that holds a few.
TEST(OpenFile, AFileMadeUpAsReadIsReadWholeWhateverSizeItReports) {
#if defined(LOMARS_PLATFORM_POSIX)
  GTEST_SKIP() << "the POSIX build has no filesystem types to tell sysfs by";
#else
  struct statfs filesystem {};
  // A failed statfs leaves no type to judge by, so it is tested first; either way the test is
  // skipped rather than failed on a machine without sysfs there.
  if (::statfs("/sys/class/net/lo/mtu", &filesystem) != 0 || !platform::madeUpAsRead(filesystem.f_type))
    GTEST_SKIP() << "no sysfs at /sys";
#endif
  std::ifstream stream("/sys/class/net/lo/mtu", std::ios::binary);
  std::string expected((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(expected.empty());
  OpenFile file = OpenFile::open("/sys/class/net/lo/mtu");
  EXPECT_NE(file.opened().size, expected.size()) << "as the system reports it";
  EXPECT_EQ(file.size(), expected.size());
  EXPECT_EQ(readAll(file), expected);
  EXPECT_FALSE(file.hasChanged());
  EXPECT_EQ(file.digest(), digestOf(expected));
  try {
    // The loopback MTU is short text, for example 65536 and a newline, 6 bytes, which is already
    // past a limit of 2. The message differs from the one for files reported as empty.
    OpenFile::open("/sys/class/net/lo/mtu", nullptr, 2);
    ADD_FAILURE() << "opened";
  } catch (const FileError& e) {
    EXPECT_EQ(std::string(e.what()), "cannot read /sys/class/net/lo/mtu: made up as it is read, and holds more than 2 bytes");
  }
}

TEST(OpenFile, FilesystemsThatMakeFilesUpAsTheyAreRead) {
#if defined(LOMARS_PLATFORM_POSIX)
  GTEST_SKIP() << "filesystem magic numbers are Linux's; the POSIX build knows none";
#else
  struct Case {
    const char* name;
    long type;
    bool madeUp;
  };
  // The two efivarfs rows are the same magic number: 0x21A17E1C is 2^32 minus 0xDE5E81E4, so their
  // low 32 bits agree and both must give the same answer.
  for (const Case& c : {Case{"proc", 0x9FA0, true}, Case{"sysfs", 0x62656572, true}, Case{"debugfs", 0x64626720, true},
                        Case{"tracefs", 0x74726163, true}, Case{"configfs", 0x62656570, true},
                        Case{"securityfs", 0x73636673, true}, Case{"cgroup", 0x27E0EB, true},
                        Case{"cgroup2", 0x63677270, true}, Case{"efivarfs", 0xDE5E81E4, true},
                        // f_type is a signed word: a magic number past 2^31 may come sign-extended.
                        Case{"efivarfs, sign-extended", -0x21A17E1C, true},
                        Case{"ext4", 0xEF53, false}, Case{"tmpfs", 0x01021994, false}, Case{"xfs", 0x58465342, false},
                        Case{"btrfs", 0x9123683E, false}, Case{"nfs", 0x6969, false}, Case{"fuse", 0x65735546, false},
                        Case{"overlayfs", 0x794C7630, false},
                        Case{"pipefs", 0x50495045, false}, Case{"ramfs", 0x858458F6, false}, Case{"0", 0, false}})
    EXPECT_EQ(platform::madeUpAsRead(c.type), c.madeUp) << c.name;
#endif
}

TEST(OpenFile, AnEmptyFileStaysEmpty) {
  TempDir dir;
  OpenFile file = OpenFile::open(dir.write("empty", ""));
  EXPECT_EQ(file.size(), 0u);
  EXPECT_EQ(readAll(file), "");
  EXPECT_EQ(file.digest(), digestOf(""));
  // The length goes from 0 to 5 bytes behind the open file's back. For the files made up as they
  // are read, the tests above expect hasChanged to stay false.
  dir.write("empty", "grown");
  EXPECT_TRUE(file.hasChanged()) << "an ordinary file is read as it is sent, and checked";
}

TEST(OpenFile, DigestIsOfWhatTheFileHoldsNow) {
  TempDir dir;
  std::string content(3u << 20, 'x');
  content[12345] = 'y';
  std::string path = dir.write("f", content);
  OpenFile file = OpenFile::open(path);
  EXPECT_EQ(file.digest(), digestOf(content));
  // A stretch of it, across blocks of the read.
  EXPECT_EQ(file.digest(1000, (2u << 20) + 5), digestOf(content.substr(1000, (2u << 20) + 5 - 1000)));
  int fd = ::open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  // One byte is overwritten in place and the length stays 3 MiB, so a digest remembered from the
  // calls above would now be wrong.
  EXPECT_EQ(::pwrite(fd, "z", 1, (2u << 20) + 7), 1);
  ::close(fd);
  content[(2u << 20) + 7] = 'z';
  EXPECT_EQ(file.digest(), digestOf(content));
  // Of the length it had when opened: bytes appended since are the check of the length's business.
  std::ofstream(path, std::ios::binary | std::ios::app) << "appended";
  EXPECT_EQ(file.digest(), digestOf(content));
}

}  // namespace
}  // namespace lomars
