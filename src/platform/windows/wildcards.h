#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/windows/command_line.h"

namespace lomars::platform {

// What an argument stands for: a Windows program expands `*` and `?` itself, as no shell of Windows
// does it for the program. Only a wildcard written outside double quotes is one. Each segment of the
// path that holds one (a folder's too: `dist\*\a.png`) is matched against the names in its folder,
// ignoring case as Windows names do; `*` stands for any run of characters, `?` for one. Never
// matched: `.` and `..`; a name starting with `.` unless the pattern does (so that `*` finds what it
// finds on Linux); another file marked hidden or system (Thumbs.db). A segment followed by more path, or by a
// separator alone, matches folders only. Each match is the argument as written with its wildcard
// segments replaced by the names found (separators, drive and folders kept as written), sorted, names
// ignoring case first; when nothing matches, or the argument has no wildcard, it is itself.
std::vector<std::wstring> expandWildcards(const CommandLineArgument& argument);

// Whether the file name `name` matches `pattern`, ignoring case, where the units of `pattern` marked in
// `wild` (one mark per unit) are wildcards: `*` for any run of characters, `?` for exactly one (a
// character past the Basic Multilingual Plane included).
bool wildcardMatches(std::wstring_view name, std::wstring_view pattern, const std::vector<bool>& wild);

}  // namespace lomars::platform
