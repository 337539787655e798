/*
 * Folds, compares and classifies bytes by ASCII range; the string functions apply the
 * one-character fold byte by byte, so a text's length never changes.
 */
#include "text/ascii.h"

#include <algorithm>

namespace lomars {

char toLowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string toLowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = toLowerAscii(c);
  return out;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  // The sizes are compared first because std::equal reads as many characters of `b` as `a` has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return toLowerAscii(x) == toLowerAscii(y);
         });
}

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool isAsciiControl(char c) {
  // Where char is signed, bytes from 0x80 up are negative and would pass the `<= 0x1F` test
  // without this cast.
  const auto byte = static_cast<unsigned char>(c);
  return byte <= 0x1F || byte == 0x7F;
}

bool isSchemeChar(char c) {
  return isAsciiLetter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

}  // namespace lomars
