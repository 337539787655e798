/*
 * Converts between UTF-8 and UTF-16 in two calls each way: the first, given no buffer, returns the
 * length needed, and the second fills a string of that size.
 */
#include "platform/windows/wide_text.h"

#include <windows.h>

#include <climits>

namespace lomars::platform {

std::wstring widened(std::string_view utf8) {
  // The API takes an int length and rejects 0; input over INT_MAX also gives an empty string, not
  // an error.
  if (utf8.empty() || utf8.size() > INT_MAX) return {};
  int length = static_cast<int>(utf8.size());
  int needed = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(needed), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, wide.data(), needed);
  return wide;
}

std::string narrowed(std::wstring_view utf16) {
  if (utf16.empty() || utf16.size() > INT_MAX) return {};
  int length = static_cast<int>(utf16.size());
  int needed = ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), length, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(needed), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), length, text.data(), needed, nullptr, nullptr);
  return text;
}

}  // namespace lomars::platform
