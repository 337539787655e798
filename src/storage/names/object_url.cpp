/*
 * Builds an object's address as text. The bucket and each name segment are encoded on their own
 * and the slashes between them added afterwards, so a slash inside a bucket id becomes %2F and
 * starts no new segment.
 */
#include "storage/names/object_url.h"

namespace lomars {

namespace {

bool isPathChar(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '-': case '.': case '_': case '~':                      // unreserved
    case '!': case '$': case '&': case '\'': case '(': case ')':
    case '*': case '+': case ',': case ';': case '=':            // sub-delims
    case ':': case '@':
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string encodePathSegment(std::string_view segment) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(segment.size());
  for (char ch : segment) {
    // Unsigned, as a plain char from 0x80 up may be negative and c >> 4 would then index before
    // the table.
    auto c = static_cast<unsigned char>(ch);
    if (isPathChar(c)) {
      out += ch;
    } else {
      out += '%';
      // Upper four bits, then lower four: a space (0x20) gives %20.
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string objectUrl(std::string_view storageUrl, std::string_view bucketId, const ResolvedName& name) {
  std::string url = std::string(storageUrl) + "/object/" + encodePathSegment(bucketId);
  for (std::string_view segment : name.segments()) {
    url += '/';
    url += encodePathSegment(segment);
  }
  return url;
}

}  // namespace lomars
