// Windows' error codes in the words the tool's messages use on Linux, run under wine.
#include "platform/windows/system_error.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace lomars::platform {
namespace {

TEST(WindowsErrors, CommonFailuresReadAsOnLinux) {
  struct Case {
    unsigned long code;
    const char* text;
  } cases[] = {
      {ERROR_FILE_NOT_FOUND, "No such file or directory"},
      {ERROR_PATH_NOT_FOUND, "No such file or directory"},
      {ERROR_ACCESS_DENIED, "Permission denied"},
      {ERROR_NO_DATA, "Broken pipe"},
      {ERROR_PIPE_NOT_CONNECTED, "Broken pipe"},
      {ERROR_BROKEN_PIPE, "Broken pipe"},
  };
  for (const Case& c : cases) EXPECT_EQ(systemErrorText(c.code), c.text) << c.code;
}

TEST(WindowsErrors, OthersInWindowsWordsOnOneLine) {
  std::string text = systemErrorText(ERROR_INVALID_FUNCTION);
  EXPECT_FALSE(text.empty());
  EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
  EXPECT_NE(text.back(), '.') << text;
  // Linux has no word for another program's holding the file: Windows' own says what happened.
  EXPECT_NE(systemErrorText(ERROR_SHARING_VIOLATION), "Permission denied");
  EXPECT_EQ(systemErrorText(0xDEADBEEF).rfind("Windows error ", 0), 0u) << "unknown to the system";
}

}  // namespace
}  // namespace lomars::platform
