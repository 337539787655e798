// The Windows side of opening and reading a file, run under wine.
#include "platform/file_reading.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <string>

#include "errors.h"
#include "platform/file_identity.h"
#include "platform/windows/wide_text.h"

namespace lomars::platform {
namespace {

// Replaces any file left from an earlier run. The temporary stream closes at the end of its
// statement, so the content is written out before the name is returned. The name is widened
// because it may hold characters beyond ASCII.
std::string scratch(const std::string& name, const std::string& content) {
  std::ofstream(widened(name).c_str(), std::ios::binary) << content;
  return name;
}

// Gives the outcome as text that a table can compare. A file that does open is closed at once, and
// an exception other than FileError passes through and fails the test.
std::string failureOf(const std::string& path) {
  try {
    closeFile(openRegularFile(path).file);
  } catch (const FileError& e) {
    return e.what();
  }
  return "opened";
}

TEST(WindowsFiles, OpensReadsAndTellsTheFileApart) {
  std::string path = scratch("read-é日本.bin", std::string(100000, 'x') + "end");
  OpenedFile opened = openRegularFile(path);
  EXPECT_TRUE(opened.identity.regular);
  EXPECT_EQ(opened.identity.size, 100003u);
  char tail[16] = {};
  // 100003 - 99998 leaves five bytes, the last two "x" and "end", although the buffer has room for
  // 16. An offset past the end, as in the second read, gives 0 and no error.
  EXPECT_EQ(readAt(opened.file, path, tail, sizeof tail, 99998), 5u) << "short only at the end";
  EXPECT_EQ(std::string(tail, 5), "xxend");
  EXPECT_EQ(readAt(opened.file, path, tail, sizeof tail, 200000), 0u);

  // The same file by another name (backslashes, a leading ".\") is the same file; another is not.
  std::optional<FileIdentity> again = identityAt(".\\" + path);
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->sameFile(opened.identity));
  EXPECT_EQ(*again, opened.identity);
  std::optional<FileIdentity> other = identityAt(scratch("read-other.bin", "o"));
  ASSERT_TRUE(other);
  EXPECT_FALSE(other->sameFile(opened.identity)) << "the C runtime's stat gives every file inode 0";
  closeFile(opened.file);
}

TEST(WindowsFiles, RefusalsReadAsOnLinux) {
  ::CreateDirectoryW(L"read-folder", nullptr);
  // The folder may remain from an earlier run, so the result of creating it is not checked. NUL is
  // the null device, not a file in the working folder.
  struct Case {
    const char* path;
    const char* message;
  } cases[] = {
      {"read-missing.txt", "cannot read read-missing.txt: No such file or directory"},
      {"read-missing\\x.txt", "cannot read read-missing\\x.txt: No such file or directory"},
      {"read-folder", "cannot read read-folder: Is a directory"},
      {"NUL", "cannot read NUL: not a regular file"},
  };
  for (const Case& c : cases) EXPECT_EQ(failureOf(c.path), c.message) << c.path;
}

TEST(WindowsFiles, AWriteMovesTheTimesTheCheckCompares) {
  std::string path = scratch("read-times.txt", "first");
  OpenedFile opened = openRegularFile(path);
  ::Sleep(20);
  // The append goes through a second handle while the first is still open, so openRegularFile must
  // share the file with writers.
  std::ofstream(widened(path).c_str(), std::ios::binary | std::ios::app) << "more";
  FileIdentity now = identityOf(opened.file, path);
  EXPECT_EQ(now.size, 9u);
  // Equality asks for more than sameFile: this is still the same file, but it grew from 5 bytes to
  // 9.
  EXPECT_FALSE(now == opened.identity);
  closeFile(opened.file);
}

}  // namespace
}  // namespace lomars::platform
