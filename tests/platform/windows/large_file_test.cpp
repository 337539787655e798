// Past 4 GiB through the Windows layer, where a length or an offset kept in a DWORD or a long (32 bits
// on Windows) would lose or wrap bytes. The file is sparse: only its marks take room. The tests of
// lomars.exe send a smaller file, as wine makes the upload of 4 GiB take minutes.
#include "platform/file_reading.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <string>

#include "platform/file_identity.h"
#include "platform/windows/wide_text.h"

namespace lomars::platform {
namespace {

TEST(WindowsLargeFile, SizeAndReadsPastFourGibAreExact) {
  const std::string path = "large-sparse.bin";
  const std::uint64_t edge = std::uint64_t{1} << 32;
  const std::uint64_t size = edge + 4099;
  const std::uint64_t marks[] = {0, edge / 2 - 1, edge / 2, edge - 1, edge, size - 1};
  HANDLE made = ::CreateFileW(widened(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(made, INVALID_HANDLE_VALUE);
  DWORD returned = 0;
  ::DeviceIoControl(made, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);  // where it can
  LARGE_INTEGER end;
  end.QuadPart = static_cast<LONGLONG>(size);
  ASSERT_TRUE(::SetFilePointerEx(made, end, nullptr, FILE_BEGIN) && ::SetEndOfFile(made));
  char mark = 'A';
  for (std::uint64_t offset : marks) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD written = 0;
    EXPECT_TRUE(::WriteFile(made, &mark, 1, &written, &at) && written == 1) << offset;
    ++mark;
  }
  ::CloseHandle(made);

  OpenedFile opened = openRegularFile(path);
  EXPECT_EQ(opened.identity.size, size);
  mark = 'A';
  for (std::uint64_t offset : marks) {
    // Two bytes from each mark: the one after it is a hole's 0, or nothing past the end.
    char read[2] = {'?', '?'};
    std::size_t got = readAt(opened.file, path, read, sizeof read, offset);
    EXPECT_EQ(got, offset == size - 1 ? 1u : 2u) << offset;
    EXPECT_EQ(read[0], mark) << offset;
    if (got == 2) {
      EXPECT_EQ(read[1], offset + 1 == edge / 2 || offset + 1 == edge ? mark + 1 : 0) << offset;
    }
    ++mark;
  }
  char past = '?';
  EXPECT_EQ(readAt(opened.file, path, &past, 1, size), 0u);
  closeFile(opened.file);
  ::DeleteFileW(widened(path).c_str());
}

}  // namespace
}  // namespace lomars::platform
