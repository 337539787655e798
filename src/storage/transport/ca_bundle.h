#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>

namespace lomars {

// Where the system's certificate authorities are, for a libcurl that was built without a location of
// its own (the portable binary's, which runs on any distribution). Each distribution keeps its bundle
// in a place of its own; Debian's libcurl knows only Debian's.

// The usual places of the system's CA bundle, most common first.
std::span<const char* const> caBundlePlaces();

// The first of `places` for which `isFile` holds; nullopt when none does.
std::optional<std::string> firstCaBundle(std::span<const char* const> places,
                                         const std::function<bool(const std::string&)>& isFile);

// The first of caBundlePlaces() that is a regular file (after links), as the tool finds it.
std::optional<std::string> findCaBundle();

// The one line a run stops with when no place holds a bundle: the places tried and what to set.
std::string missingCaBundleMessage(std::span<const char* const> places);

}  // namespace lomars
