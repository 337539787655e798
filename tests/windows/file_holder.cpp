// A Windows program for the tests of the Windows tool, run under wine beside it: another program
// that wants to write to the file the tool is sending. Windows' share modes are enforced between
// Windows programs alone (under wine, between wine's processes), so only such a program can show
// that the tool keeps writers out, or copes with one that was there first.
//
//   lomars-file-holder try-write PATH
//     Opens PATH for writing, sharing everything, and closes it again. Prints "opened", or
//     "sharing violation" (error 32: someone holds it without write sharing; exit status 3), or
//     "error N" (exit status 1).
//   lomars-file-holder hold PATH
//     Opens PATH for reading and writing with read, write and delete sharing and prints "held".
//     Then takes commands on standard input, one a line, answering each: "change" overwrites every
//     byte in place with its complement and sets the file's times back to what they were
//     ("changed"); a closed input closes the file and ends the program.
//   lomars-file-holder start PROGRAM ARGUMENTS
//     Starts PROGRAM with the command line `"PROGRAM" ARGUMENTS`, ARGUMENTS exactly as given, and the
//     helper's standard streams; ends with its exit status ("error N" and status 1 when it can't be
//     started). A Windows program gets one line of text, not a list of words: wine builds that line
//     from the words it is given, quoting them its own way, so only another Windows program can hand
//     the tool quotes of the test's choosing, as cmd.exe hands it those a user typed.
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <algorithm>
#include <cwchar>
#include <iostream>
#include <string>
#include <vector>

namespace {

int say(const std::string& line, int status) {
  std::cout << line << std::endl;
  return status;
}

int tryWrite(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    CloseHandle(file);
    return say("opened", 0);
  }
  DWORD error = GetLastError();
  if (error == ERROR_SHARING_VIOLATION) return say("sharing violation", 3);
  return say("error " + std::to_string(error), 1);
}

// Every byte complemented, written back where it was; the times as they were before.
bool changeInPlace(HANDLE file) {
  FILETIME created{}, accessed{}, written{};
  LARGE_INTEGER size{};
  if (!GetFileTime(file, &created, &accessed, &written) || !GetFileSizeEx(file, &size)) return false;
  std::vector<char> block(1 << 20);
  for (LONGLONG offset = 0; offset < size.QuadPart;) {
    DWORD wanted = static_cast<DWORD>(std::min<LONGLONG>(static_cast<LONGLONG>(block.size()), size.QuadPart - offset));
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    if (!ReadFile(file, block.data(), wanted, &got, &at) || got != wanted) return false;
    for (DWORD i = 0; i < got; ++i) block[i] = static_cast<char>(~block[i]);
    DWORD put = 0;
    if (!WriteFile(file, block.data(), got, &put, &at) || put != got) return false;
    offset += got;
  }
  return FlushFileBuffers(file) && SetFileTime(file, &created, &accessed, &written);
}

int hold(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return say("error " + std::to_string(GetLastError()), 1);
  say("held", 0);
  std::string command;
  int status = 0;
  while (std::getline(std::cin, command)) {
    if (!command.empty() && command.back() == '\r') command.pop_back();
    if (command == "change") {
      if (changeInPlace(file)) {
        say("changed", 0);
      } else {
        status = say("error " + std::to_string(GetLastError()), 1);
      }
    } else {
      status = say("unknown command " + command, 1);
    }
  }
  CloseHandle(file);
  return status;
}

int start(const std::wstring& program, const std::wstring& arguments) {
  std::wstring line = L"\"" + program + L"\" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  for (HANDLE stream : {startup.hStdInput, startup.hStdOutput, startup.hStdError})
    SetHandleInformation(stream, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &started))
    return say("error " + std::to_string(GetLastError()), 1);
  CloseHandle(started.hThread);
  WaitForSingleObject(started.hProcess, INFINITE);
  DWORD status = 1;
  GetExitCodeProcess(started.hProcess, &status);
  CloseHandle(started.hProcess);
  return static_cast<int>(status);
}

}  // namespace

int main() {
  // Lines end in "\n" alone, as a Linux program's do.
  _setmode(_fileno(stdout), _O_BINARY);
  // The path as given, in UTF-16: main's argv would hold it in the ANSI code page.
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv && argc == 3 && std::wcscmp(argv[1], L"try-write") == 0) return tryWrite(argv[2]);
  if (argv && argc == 3 && std::wcscmp(argv[1], L"hold") == 0) return hold(argv[2]);
  if (argv && argc == 4 && std::wcscmp(argv[1], L"start") == 0) return start(argv[2], argv[3]);
  std::cerr << "usage: lomars-file-holder try-write PATH | hold PATH | start PROGRAM ARGUMENTS\n";
  return 2;
}
