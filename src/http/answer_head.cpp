#include "http/answer_head.h"

#include <utility>

#include "text/ascii.h"

namespace lomars {

namespace {

std::string_view trimmed(std::string_view text) {
  const char* space = " \t\r\n";
  std::size_t first = text.find_first_not_of(space);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(space) - first + 1);
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool isStatusLine(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.size() < 12 || (line.substr(0, 9) != "HTTP/1.1 " && line.substr(0, 9) != "HTTP/1.0 ")) return false;
  if (!isDigit(line[9]) || !isDigit(line[10]) || !isDigit(line[11])) return false;
  return line.size() == 12 || line[12] == ' ';
}

std::string notAStatusLine(std::string_view line) {
  return "malformed answer: \"" + std::string(trimmed(line)) + "\" is not an HTTP/1.x status line";
}

bool hasImpossibleLength(const HeaderMap& fields) {
  const std::string* length = fields.find("content-length");
  if (!length) return false;
  // 2^63 - 1 has 19 digits; leading zeros say nothing.
  std::string_view digits = trimmed(*length);
  while (digits.size() > 1 && digits[0] == '0' && isDigit(digits[1])) digits.remove_prefix(1);
  std::size_t count = 0;
  while (count < digits.size() && isDigit(digits[count])) ++count;
  digits = digits.substr(0, count);
  constexpr std::string_view kLargest = "9223372036854775807";
  return digits.size() > kLargest.size() || (digits.size() == kLargest.size() && digits > kLargest);
}

HeadLine AnswerHead::add(std::string_view line) {
  if (complete_) return HeadLine::other;
  // A status line starts each answer: earlier fields, a 1xx answer's, don't belong.
  if (atStatusLine_) {
    if (!isStatusLine(line)) return HeadLine::notStatusLine;
    atStatusLine_ = false;
    fields_ = HeaderMap();
    lastField_.clear();
    interim_ = line[9] == '1';
    if (interim_) return HeadLine::interimStatus;
    status_ = (line[9] - '0') * 100 + (line[10] - '0') * 10 + (line[11] - '0');
    reason_ = line.size() > 13 ? trimmed(line.substr(13)) : std::string_view();
    return HeadLine::finalStatus;
  }
  // The empty line ends an answer's head; only a 1xx answer has another one after it.
  if (line == "\r\n" || line == "\n") {
    atStatusLine_ = interim_;
    complete_ = !interim_;
    interim_ = false;
    lastField_.clear();
    return HeadLine::other;
  }
  // A line that starts with white space continues the previous field (obsolete line folding, which
  // HTTP/1.1 still asks a recipient to read as one space).
  if (!line.empty() && (line[0] == ' ' || line[0] == '\t')) {
    std::string_view more = trimmed(line);
    if (lastField_.empty() || more.empty()) return HeadLine::other;
    const std::string* value = fields_.find(lastField_);
    fields_.append(lastField_, value && !value->empty() ? " " : "", more);
    return HeadLine::other;
  }
  std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) {
    lastField_.clear();
    return HeadLine::other;
  }
  std::string name = toLowerAscii(trimmed(line.substr(0, colon)));
  fields_.append(name, ",", trimmed(line.substr(colon + 1)));
  lastField_ = std::move(name);
  return HeadLine::other;
}

}  // namespace lomars
