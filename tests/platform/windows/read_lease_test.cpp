// The Windows guard against writers, run under wine: a handle that shares the file with readers only.
#include "platform/read_lease.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>

#include "platform/file_reading.h"

namespace lomars::platform {
namespace {

// Shares reading, writing and deleting, so a sharing violation here comes from what another handle
// refuses to share, not from this call's own mode.
HANDLE openForWriting(const wchar_t* path) {
  return ::CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, 0, nullptr);
}

TEST(WindowsReadGuard, KeepsWritersOutFromTakeToRelease) {
  std::ofstream("guard.txt", std::ios::binary) << "content";
  OpenedFile opened = openRegularFile("guard.txt");
  ReadLeases guards;
  ASSERT_TRUE(guards.take(opened.file));
  EXPECT_TRUE(guards.held(opened.file));

  HANDLE writer = openForWriting(L"guard.txt");
  EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
  // This code shows that the guard stopped the writer, and not a missing file or a lack of
  // permission.
  EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));

  guards.release(opened.file);
  EXPECT_FALSE(guards.held(opened.file));
  // The file opened for reading is still open here, so it is the release alone that lets the
  // writer in.
  writer = openForWriting(L"guard.txt");
  EXPECT_NE(writer, INVALID_HANDLE_VALUE) << "released: writers are welcome again";
  ::CloseHandle(writer);
  closeFile(opened.file);
}

TEST(WindowsReadGuard, NoneWhileSomeoneHoldsTheFileForWriting) {
  std::ofstream("guard-held.txt", std::ios::binary) << "content";
  HANDLE writer = openForWriting(L"guard-held.txt");
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  OpenedFile opened = openRegularFile("guard-held.txt");   // opens all the same, sharing the writing
  ReadLeases guards;
  // The guard's handle does not share writing, and Windows refuses such a handle while another one
  // has write access.
  EXPECT_FALSE(guards.take(opened.file)) << "the file is then read a second time";
  EXPECT_FALSE(guards.held(opened.file));
  ::CloseHandle(writer);
  // The refusal leaves nothing behind: the same object can take the same file later.
  EXPECT_TRUE(guards.take(opened.file)) << "with the writer gone";
  guards.release(opened.file);
  closeFile(opened.file);
}

}  // namespace
}  // namespace lomars::platform
