#include "platform/file_reading.h"

#include <windows.h>

#include <algorithm>
#include <climits>

#include "errors.h"
#include "platform/regular_file.h"
#include "platform/windows/handle.h"
#include "platform/windows/system_error.h"
#include "platform/windows/wide_text.h"

namespace lomars::platform {

namespace {

constexpr DWORD largestRead = 1u << 30;

}  // namespace

// Shared with every other program, as an open on Linux is: keeping writers out while the file is
// sent is the read guard's job (ReadLeases), which knows whether one can be kept out. Backup
// semantics let a folder open, so that it is refused as one, in the words Linux uses.
OpenedFile openRegularFile(const std::string& path) {
  HANDLE handle = ::CreateFileW(widened(path).c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) throw cannotRead(path, systemErrorText(::GetLastError()));
  NativeFile file = nativeFileOf(handle);
  // A console, a pipe or a device such as NUL has no identity to ask for.
  if (::GetFileType(handle) != FILE_TYPE_DISK) {
    ::CloseHandle(handle);
    throw cannotRead(path, "not a regular file");
  }
  return keepIfRegular(file, path);
}

std::size_t readAt(NativeFile file, const std::string& path, char* buffer, std::size_t size,
                   std::uint64_t offset) {
  std::size_t done = 0;
  while (done < size) {
    OVERLAPPED at{};
    std::uint64_t position = offset + done;
    at.Offset = static_cast<DWORD>(position);
    at.OffsetHigh = static_cast<DWORD>(position >> 32);
    DWORD want = static_cast<DWORD>(std::min<std::size_t>(size - done, largestRead));
    DWORD got = 0;
    if (!::ReadFile(handleOf(file), buffer + done, want, &got, &at)) {
      DWORD error = ::GetLastError();
      if (error == ERROR_HANDLE_EOF) break;
      throw cannotRead(path, systemErrorText(error));
    }
    if (got == 0) break;
    done += got;
  }
  return done;
}

std::size_t readSome(NativeFile file, const std::string& path, char* buffer, std::size_t size) {
  DWORD got = 0;
  if (!::ReadFile(handleOf(file), buffer, static_cast<DWORD>(std::min<std::size_t>(size, largestRead)), &got,
                  nullptr)) {
    DWORD error = ::GetLastError();
    if (error == ERROR_HANDLE_EOF) return 0;
    throw cannotRead(path, systemErrorText(error));
  }
  return got;
}

void closeFile(NativeFile file) { ::CloseHandle(handleOf(file)); }

}  // namespace lomars::platform
