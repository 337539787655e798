#include "platform/file_identity.h"
#include "platform/file_reading.h"

#include <windows.h>

#include "errors.h"
#include "platform/windows/handle.h"
#include "platform/windows/system_error.h"
#include "platform/windows/wide_text.h"

namespace lomars::platform {

namespace {

// Times stay in the system's own count (100 ns since 1601): they are only ever compared.
FileTime fileTimeOf(LARGE_INTEGER time) {
  return FileTime{time.QuadPart / 10'000'000, (time.QuadPart % 10'000'000) * 100};
}

std::optional<FileIdentity> identityOfHandle(HANDLE handle) {
  // The volume and the file's index on it tell files apart, as the device and inode do on POSIX
  // systems (the C runtime's stat has no inode: it says 0 for every file).
  BY_HANDLE_FILE_INFORMATION file{};
  FILE_BASIC_INFO times{};
  if (!::GetFileInformationByHandle(handle, &file) ||
      !::GetFileInformationByHandleEx(handle, FileBasicInfo, &times, sizeof times))
    return std::nullopt;
  FileIdentity identity;
  identity.device = file.dwVolumeSerialNumber;
  identity.inode = (static_cast<std::uint64_t>(file.nFileIndexHigh) << 32) | file.nFileIndexLow;
  identity.size = (static_cast<std::uint64_t>(file.nFileSizeHigh) << 32) | file.nFileSizeLow;
  identity.modified = fileTimeOf(times.LastWriteTime);
  identity.changed = fileTimeOf(times.ChangeTime);
  identity.directory = (file.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  // A disk file, as opposed to a console, a pipe or a device such as NUL or COM1.
  identity.regular = !identity.directory && ::GetFileType(handle) == FILE_TYPE_DISK;
  return identity;
}

}  // namespace

FileIdentity identityOf(NativeFile file, const std::string& path) {
  std::optional<FileIdentity> identity = identityOfHandle(handleOf(file));
  if (!identity) throw cannotRead(path, systemErrorText(::GetLastError()));
  return *identity;
}

std::optional<FileIdentity> identityAt(const std::string& path) {
  // Attributes only, sharing everything, so that no other program's use of the file stands in the
  // way; backup semantics, so that a folder opens too. Links are followed, as stat follows them.
  HANDLE handle = ::CreateFileW(widened(path).c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  std::optional<FileIdentity> identity = identityOfHandle(handle);
  ::CloseHandle(handle);
  return identity;
}

}  // namespace lomars::platform
