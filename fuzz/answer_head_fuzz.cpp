// The answer-head reader takes the lines of every answer's head, so its input is the server's. The
// input is a head as it comes off the connection, cut into lines after each line feed as libcurl cuts
// it. Whatever the lines, the reader keeps each name once, in lower case, holds no more text than it
// was given, and reads the same head alike however it comes: with bare line feeds, after a 1xx
// answer, or followed by trailers.

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "http/answer_head.h"

namespace lomars::fuzz {
namespace {

std::vector<std::string_view> linesOf(std::string_view input) {
  std::vector<std::string_view> lines;
  while (!input.empty()) {
    std::size_t end = input.find('\n');
    end = end == std::string_view::npos ? input.size() : end + 1;
    lines.push_back(input.substr(0, end));
    input.remove_prefix(end);
  }
  return lines;
}

// How a reader ended: the kind of each line it took, up to the first it refused (as the client stops
// there), and what it holds.
struct Reading {
  std::vector<HeadLine> kinds;
  int status = 0;
  bool complete = false;
  std::vector<HeaderMap::Entry> fields;

  bool sameHead(const Reading& other) const {
    return status == other.status && complete == other.complete && fields == other.fields;
  }
};

Reading read(AnswerHead& head, const std::vector<std::string>& lines) {
  Reading reading;
  for (const std::string& line : lines) {
    const int statusBefore = head.status();
    const bool completeBefore = head.complete();
    const std::size_t fieldsBefore = head.fields().size();
    HeadLine kind = head.add(line);
    reading.kinds.push_back(kind);
    if (kind == HeadLine::notStatusLine) {
      require(head.status() == statusBefore && head.complete() == completeBefore &&
                  head.fields().size() == fieldsBefore,
              "a refused line changes nothing");
      break;
    }
    if (kind == HeadLine::interimStatus || kind == HeadLine::finalStatus)
      require(isStatusLine(line), "only a status line starts an answer");
    if (completeBefore)
      require(kind == HeadLine::other && head.status() == statusBefore && head.fields().size() == fieldsBefore,
              "lines after a complete head are dropped");
  }
  reading.status = head.status();
  reading.complete = head.complete();
  reading.fields = head.fields().entries();
  return reading;
}

Reading read(const std::vector<std::string>& lines) {
  AnswerHead head;
  return read(head, lines);
}

void checkFields(const Reading& reading, std::size_t inputSize, std::size_t lineCount) {
  std::set<std::string> names;
  std::size_t held = 0;
  for (const auto& [name, value] : reading.fields) {
    for (char c : name) require(!(c >= 'A' && c <= 'Z'), "names are lower case");
    require(names.insert(name).second, "one field per name");
    held += name.size() + value.size();
  }
  // A value grows by at most one separator per line that adds to it: the text held is linear in the
  // text given.
  require(held <= inputSize + lineCount, "no more text is held than was given");
  require(reading.status >= 0 && reading.status <= 999, "the status has three digits");
}

void check(std::string_view input) {
  std::vector<std::string> lines;
  for (std::string_view line : linesOf(input)) lines.emplace_back(line);
  const Reading plain = read(lines);
  checkFields(plain, input.size(), lines.size());

  // Bare line feeds read as CR LF do, on lines without another carriage return.
  std::vector<std::string> bare = lines;
  for (std::string& line : bare) {
    bool crlf = line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0;
    if (crlf && line.find('\r') == line.size() - 2) line.erase(line.size() - 2, 1);
  }
  const Reading fed = read(bare);
  require(fed.kinds == plain.kinds && fed.sameHead(plain), "bare line feeds read as CR LF");

  // 1xx answers before a head that starts with its status line leave nothing behind.
  if (plain.kinds.empty() || plain.kinds.front() == HeadLine::notStatusLine) return;
  std::vector<std::string> interim = {"HTTP/1.1 103 Early Hints\r\n", "Link: </a>\r\n", "X-Interim: 1\r\n", "\r\n"};
  interim.insert(interim.end(), lines.begin(), lines.end());
  const Reading after = read(interim);
  require(after.sameHead(plain), "an interim answer before the head changes nothing");

  // Trailers, and a second answer, after a complete head change nothing.
  if (plain.complete) {
    std::vector<std::string> trailed = lines;
    for (const char* trailer : {"Content-Type: x/trailer\r\n", " folded\r\n", "HTTP/1.1 500 Late\r\n", "\r\n"})
      trailed.emplace_back(trailer);
    require(read(trailed).sameHead(plain), "trailers change nothing");
  }
}

}  // namespace
}  // namespace lomars::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  lomars::fuzz::check(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
