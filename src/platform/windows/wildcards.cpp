#include "platform/windows/wildcards.h"

#include <windows.h>

#include <algorithm>
#include <climits>
#include <cwctype>

namespace lomars::platform {

namespace {

bool isSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool isWildcard(const CommandLineArgument& argument, std::size_t i) {
  return !argument.quoted[i] && (argument.text[i] == L'*' || argument.text[i] == L'?');
}

// As the file system compares names: upper case by the invariant table (no Turkish dotless i), one
// unit for one unit; a name the table would change in length is compared as it is.
std::wstring upperCase(std::wstring_view text) {
  if (text.empty() || text.size() > INT_MAX) return std::wstring(text);
  const int length = static_cast<int>(text.size());
  std::wstring upper(text.size(), L'\0');
  int written = ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, text.data(), length, upper.data(),
                                length, nullptr, nullptr, 0);
  return written == length ? upper : std::wstring(text);
}

// Units of the character at `at`: 2 for a surrogate pair.
std::size_t characterUnits(std::wstring_view text, std::size_t at) {
  return at + 1 < text.size() && IS_HIGH_SURROGATE(text[at]) && IS_LOW_SURROGATE(text[at + 1]) ? 2 : 1;
}

// Names ignoring case, then exactly, so that the order is the same on every run.
bool sortsBefore(const std::wstring& a, const std::wstring& b) {
  int order = ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE);
  return order == CSTR_EQUAL ? a < b : order == CSTR_LESS_THAN;
}

// One segment of the argument, [begin, end), and the separators after it, [end, next).
struct Segment {
  std::size_t begin = 0, end = 0, next = 0;
};

// Where the part of a path that names no folder's entry ends: the share of a UNC path
// (`\\server\share\`, `\\?\C:\` alike), a drive (`C:`, `C:\`), or a root (`\`), with the separators
// after it.
std::size_t rootLength(const std::wstring& path) {
  std::size_t at = 0;
  auto skipSeparators = [&] { while (at < path.size() && isSeparator(path[at])) ++at; };
  auto skipName = [&] { while (at < path.size() && !isSeparator(path[at])) ++at; };
  if (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1])) {
    skipSeparators();
    skipName();
    skipSeparators();
    skipName();
  } else if (path.size() >= 2 && path[1] == L':' && iswalpha(path[0])) {
    at = 2;
  }
  skipSeparators();
  return at;
}

// The entries of `folder` (a path ending in a separator, a drive, or empty for the working folder)
// that `pattern` matches, sorted.
std::vector<std::wstring> matchingNames(const std::wstring& folder, std::wstring_view pattern,
                                        const std::vector<bool>& wild, bool foldersOnly) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW entry;
  HANDLE search = ::FindFirstFileExW((folder + L"*").c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr,
                                     FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE) return names;
  const bool dotNamesToo = !pattern.empty() && pattern[0] == L'.' && !wild[0];
  do {
    std::wstring_view name = entry.cFileName;
    if (name == L"." || name == L"..") continue;
    // Wine marks every name starting with "." hidden: those follow the pattern alone.
    if (name[0] == L'.' ? !dotNamesToo : (entry.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0)
      continue;
    if (foldersOnly && !(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
    if (wildcardMatches(name, pattern, wild)) names.emplace_back(name);
  } while (::FindNextFileW(search, &entry));
  ::FindClose(search);
  std::sort(names.begin(), names.end(), sortsBefore);
  return names;
}

}  // namespace

bool wildcardMatches(std::wstring_view name, std::wstring_view pattern, const std::vector<bool>& wild) {
  const std::wstring text = upperCase(name), wanted = upperCase(pattern);
  std::size_t at = 0, want = 0;
  // The last `*` seen and where its run in `text` ends so far: a mismatch after it lengthens the run.
  std::size_t star = std::wstring::npos, starEnd = 0;
  while (at < text.size()) {
    if (want < wanted.size() && wild[want] && wanted[want] == L'*') {
      star = want++;
      starEnd = at;
    } else if (want < wanted.size() && wild[want] && wanted[want] == L'?') {
      at += characterUnits(text, at);
      ++want;
    } else if (want < wanted.size() && !wild[want] && wanted[want] == text[at]) {
      ++at;
      ++want;
    } else if (star != std::wstring::npos) {
      starEnd += characterUnits(text, starEnd);
      at = starEnd;
      want = star + 1;
    } else {
      return false;
    }
  }
  while (want < wanted.size() && wild[want] && wanted[want] == L'*') ++want;
  return want == wanted.size();
}

std::vector<std::wstring> expandWildcards(const CommandLineArgument& argument) {
  const std::wstring& text = argument.text;
  const std::size_t root = rootLength(text);
  bool anyWildcard = false;
  for (std::size_t i = root; i < text.size(); ++i) anyWildcard = anyWildcard || isWildcard(argument, i);
  if (!anyWildcard) return {text};

  std::vector<Segment> segments;
  for (std::size_t at = root; at < text.size();) {
    Segment& segment = segments.emplace_back();
    segment.begin = at;
    while (at < text.size() && !isSeparator(text[at])) ++at;
    segment.end = at;
    while (at < text.size() && isSeparator(text[at])) ++at;
    segment.next = at;
  }

  std::vector<std::wstring> paths{text.substr(0, root)};
  bool literalAfterLastWildcard = false;
  for (std::size_t k = 0; k < segments.size() && !paths.empty(); ++k) {
    const Segment& s = segments[k];
    bool wild = false;
    for (std::size_t i = s.begin; i < s.end; ++i) wild = wild || isWildcard(argument, i);
    if (!wild) {
      for (std::wstring& path : paths) path += text.substr(s.begin, s.next - s.begin);
      literalAfterLastWildcard = true;
      continue;
    }
    std::vector<bool> marks;
    for (std::size_t i = s.begin; i < s.end; ++i) marks.push_back(isWildcard(argument, i));
    const bool foldersOnly = k + 1 < segments.size() || s.next > s.end;
    const std::wstring separators = text.substr(s.end, s.next - s.end);
    std::vector<std::wstring> found;
    for (const std::wstring& path : paths)
      for (const std::wstring& name :
           matchingNames(path, std::wstring_view(text).substr(s.begin, s.end - s.begin), marks, foldersOnly))
        found.push_back(path + name + separators);
    paths = std::move(found);
    literalAfterLastWildcard = false;
  }
  // What follows the last wildcard was not looked up: keep the paths that name something.
  if (literalAfterLastWildcard)
    std::erase_if(paths, [](const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES; });
  if (paths.empty()) return {text};
  return paths;
}

}  // namespace lomars::platform
