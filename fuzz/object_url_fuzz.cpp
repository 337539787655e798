// Object URLs from any path a user can type. Byte 0 picks the storage URL: one of three fixed ones
// (a project, a local stack, an IPv6 loopback with a doubled slash), or, for b % 4 == 3, the text up
// to the first NUL. The rest is the path.
//
// Whatever the path, an accepted URL must address an object inside the bucket: it is the storage URL
// plus "/object/lomar", then segments that hold only URI path characters and %XX escapes, with no
// "?" or "#" to cut the name short and no "." or ".." segment left for a server to resolve. Each
// segment decodes to one of the path's own segments.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "errors.h"
#include "fuzz_check.h"
#include "storage/names/object_url.h"
#include "storage/names/resolved_name.h"
#include "http/url.h"

namespace lomars::fuzz {
namespace {

constexpr std::string_view kFixedStorageUrls[] = {
    "https://abcdefghijklmnop.supabase.co/storage/v1",
    "http://127.0.0.1:54321/storage/v1",
    "http://[::1]:8080//storage/v1",
};

bool isPathChar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("-._~!$&'()*+,;=:@").find(c) != std::string_view::npos;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;  // lower-case hex is never written
}

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? text.npos : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// Percent-decodes one written segment, aborting on any byte that may not stand in it.
std::string decodeSegment(std::string_view written) {
  std::string decoded;
  for (std::size_t i = 0; i < written.size(); ++i) {
    const char c = written[i];
    if (c == '%') {
      require(i + 2 < written.size(), "a % is followed by two hex digits");
      const int high = hexValue(written[i + 1]);
      const int low = hexValue(written[i + 2]);
      require(high >= 0 && low >= 0, "a % is followed by two upper-case hex digits");
      decoded += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      require(isPathChar(c), "only URI path characters stand as themselves");
      decoded += c;
    }
  }
  return decoded;
}

void checkEncoding(std::string_view segment) {
  const std::string written = encodePathSegment(segment);
  require(written.find('/') == std::string::npos, "an encoded segment holds no slash");
  require(decodeSegment(written) == segment, "an encoded segment decodes to itself");
}

void checkAccepted(std::string_view storageUrl, std::string_view path, const std::string& url) {
  const std::string prefix = std::string(storageUrl) + "/object/lomar";
  require(url.compare(0, prefix.size(), prefix) == 0, "the URL starts with the bucket's address");
  const std::string_view suffix = std::string_view(url).substr(prefix.size());
  require(!suffix.empty() && suffix[0] == '/', "the object path follows the bucket after a slash");
  require(suffix.find_first_of("?#") == std::string_view::npos, "no ? or # in the object path");

  const std::vector<std::string_view> given = split(path, '/');
  const std::vector<std::string_view> written = split(suffix.substr(1), '/');
  require(written.size() <= given.size(), "resolving dot segments never adds one");
  for (std::string_view segment : written) {
    require(segment != "." && segment != "..", "no dot segment is left in the object path");
    const std::string decoded = decodeSegment(segment);
    require(decoded.empty() ||
                std::find(given.begin(), given.end(), std::string_view(decoded)) != given.end(),
            "each segment is one of the path's own");
  }
}

void check(std::string_view storageUrl, std::string_view path, bool fixedStorageUrl) {
  checkEncoding(path);
  const std::vector<std::string_view> given = split(path, '/');
  const bool parent = std::find(given.begin(), given.end(), "..") != given.end();
  std::string url;
  try {
    const ResolvedName name(path);
    require(name.hadParentSegment() == parent, "the name knows whether the path held a .. segment");
    url = objectUrl(storageUrl, "lomar", name);
    checkUrl(url);
  } catch (const PathError& e) {
    require(parent, "only a path with a .. segment climbs out");
    // what() ends at a NUL, and no path from a command line holds one.
    if (path.find('\0') == std::string_view::npos)
      require(std::string_view(e.what()).find(path) != std::string_view::npos,
              "the refusal names the path");
    return;
  } catch (const FormatError&) {
    // Every path is encoded into something a URL may hold, so a good storage URL never fails.
    require(!fixedStorageUrl, "a well-formed storage URL gives a valid URL for every path");
    // An object URL is built whatever the storage URL; only checkUrl may find it malformed.
    require(!url.empty(), "objectUrl() itself never refuses a storage URL");
    return;
  }
  checkAccepted(storageUrl, path, url);
}

}  // namespace
}  // namespace lomars::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const unsigned choice = data[0] % 4;
  if (choice < 3) {
    lomars::fuzz::check(lomars::fuzz::kFixedStorageUrls[choice], rest, true);
  } else {
    const std::size_t nul = rest.find('\0');
    const std::string_view storageUrl = rest.substr(0, nul);
    const std::string_view path =
        nul == std::string_view::npos ? std::string_view() : rest.substr(nul + 1);
    lomars::fuzz::check(storageUrl, path, false);
  }
  return 0;
}
