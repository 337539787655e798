/*
 * Turns a Windows error code into message text: a table maps some codes to errno values for
 * strerror, and FormatMessageW words the others, converted to UTF-8 and trimmed. The code is a
 * parameter, so callers must read GetLastError before another call replaces it.
 */
#include "platform/windows/system_error.h"

#include <windows.h>

#include <cerrno>
#include <cstring>

#include "platform/windows/wide_text.h"

namespace lomars::platform {

namespace {

// 0 means no errno stands for the code, which sends systemErrorText on to FormatMessageW.
int errnoOf(unsigned long code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
      return EACCES;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
    case ERROR_PIPE_NOT_CONNECTED:
      return EPIPE;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    default:
      return 0;
  }
}

}  // namespace

std::string systemErrorText(unsigned long code) {
  if (int number = errnoOf(code)) return std::strerror(number);
  wchar_t* text = nullptr;
  // The system allocates this buffer, hence the LocalFree below; inserts such as %1 stay as
  // written, since no arguments are passed.
  DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string words = length > 0 ? narrowed(std::wstring_view(text, length)) : std::string();
  ::LocalFree(text);
  // Windows ends its messages with a full stop and a line break; a message here is part of a line.
  while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == '.' ||
                            words.back() == ' '))
    words.pop_back();
  // Without a message, or with nothing left after trimming, the number still identifies the
  // failure.
  if (words.empty()) words = "Windows error " + std::to_string(code);
  return words;
}

}  // namespace lomars::platform
