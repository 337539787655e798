/*
 * Tests OpenFile on two kinds of file: ones under /proc that report a size of 0 yet hold text, and
 * ordinary ones in a TempDir that change after they were opened. For the first, size, contents and
 * digest must be right as soon as open returns. For the second, digest must follow later writes
 * but keep to the length at opening. Expected values come from reading the path separately or from
 * the string the test wrote.
 */
#include "storage/local_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "errors.h"
#include "support/temp_dir.h"

namespace lomars {
namespace {

using testing::TempDir;

// The 10 extra bytes requested show whether readAt stops at the end; resize then drops the unused
// zeros.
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
  EXPECT_EQ(file.readAt(tail.data(), tail.size(), expected.size() - 2), 2u);
  EXPECT_EQ(tail.substr(0, 2), expected.substr(expected.size() - 2));
  EXPECT_FALSE(file.hasChanged());
  EXPECT_EQ(file.digest(), digestOf(expected));
  // Both offsets count from the start of the file and the second is not included, so 2 to 5 is
  // three bytes.
  EXPECT_EQ(file.digest(2, 5), digestOf(expected.substr(2, 3)));
}

TEST(OpenFile, AFileReportedEmptyPastTheLimitIsRefused) {
  try {
    OpenFile::open("/proc/self/status", nullptr, 16);
    ADD_FAILURE() << "opened";
  } catch (const FileError& e) {
    EXPECT_EQ(std::string(e.what()), "cannot read /proc/self/status: reported as empty, but holds more than 16 bytes");
  }
  EXPECT_GT(OpenFile::open("/proc/self/status").size(), 16u);
}

TEST(OpenFile, AnEmptyFileStaysEmpty) {
  TempDir dir;
  OpenFile file = OpenFile::open(dir.write("empty", ""));
  EXPECT_EQ(file.size(), 0u);
  EXPECT_EQ(readAll(file), "");
  EXPECT_EQ(file.digest(), digestOf(""));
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
  // The write goes through a descriptor of its own and leaves the length alone, so only reading
  // the contents again can reveal it.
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
