#pragma once

#include <string>
#include <string_view>

#include "http/header_map.h"

namespace lomars {

// What a line of an answer's head was, for the reader that must act on it.
enum class HeadLine {
  interimStatus,  // a 1xx answer's status line: another answer follows its head
  finalStatus,    // the status line of the answer that counts
  notStatusLine,  // a line where a status line was due: the answer is malformed; nothing was taken
  other,          // a field, a folded line, a blank line, or a trailer after the head
};

// The head of an HTTP/1.x answer, read line by line as libcurl hands the lines over (each with its
// line end, the status line of every answer included, 1xx ones first). Fields are kept under their
// lower-case names, a repeated field's values joined by ","; a folded line continues its field after
// one space. Lines after the final answer's blank line are the trailers of a chunked body: they come
// after a body that the answer's own fields describe, so letting one replace a field (a Content-Type)
// would change how a body already judged is read; they are dropped.
class AnswerHead {
 public:
  HeadLine add(std::string_view line);

  // The final answer's status, once its status line came; 0 before.
  int status() const { return status_; }
  // The reason phrase of the final answer's status line, as sent ("Service Unavailable"); may be empty.
  const std::string& reason() const { return reason_; }
  // The fields of the answer being read: those of the final one once its status line came.
  const HeaderMap& fields() const { return fields_; }
  HeaderMap takeFields() { return std::move(fields_); }
  // The final answer's head reached its blank line. libcurl reports success for a connection closed
  // cleanly in the middle of a head, after the status line; only this tells the answer was cut.
  bool complete() const { return complete_; }

 private:
  HeaderMap fields_;
  std::string lastField_;  // the field a folded line continues
  int status_ = 0;
  std::string reason_;
  bool atStatusLine_ = true;  // the next line starts an answer
  bool interim_ = false;      // the answer being read is a 1xx one
  bool complete_ = false;
};

// "HTTP/1.0" or "HTTP/1.1", exactly, a space and three digits, then the end or a space and the reason
// (the line end aside). libcurl itself takes more (the version in any letter case, or a status it can't
// read as 200), which would let an answer that isn't HTTP, or a garbled one, pass for a success.
bool isStatusLine(std::string_view line);

// Why the answer is refused when `line` came where its status line was due.
std::string notAStatusLine(std::string_view line);

// Whether the fields hold a Content-Length no answer can have: a number past 2^63 - 1, the most any
// length can be. libcurl gives such a length up and reads the body to the end of the connection, so
// an answer cut short would pass for a whole one.
bool hasImpossibleLength(const HeaderMap& fields);

}  // namespace lomars
