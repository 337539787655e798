#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lomars::chaos {

// The one thing that goes wrong in a run, if anything.
enum class FaultKind {
  None,
  CutUpstream,          // the connection ends at a byte of what the tool sends
  CutDownstream,        // the connection ends at a byte of what the server answers
  Stall,                // a short pause at a byte, in either direction
  EarlyAnswerClose,     // a made-up answer while the body is still coming, then the connection ends
  EarlyAnswerKeep,      // a made-up answer while the body is still coming; the rest is read and dropped
  CloseIdle,            // the kept-alive connection ends after an answer, between two requests
  CloseAfterNextHead,   // the kept-alive connection ends once the next request's head has arrived
  TruncatedAnswer,      // an answer cut short, then the connection ends
  GarbledAnswer,        // a few bytes of an answer replaced
  OversizedAnswer,      // an answer of many megabytes in place of the real one
  FileRewritten,        // the file being sent is rewritten in place, same size
  FileTruncated,        // ... made shorter
  FileGrown,            // ... made longer
  FileMappedRewritten,  // ... rewritten through a shared mapping whose pages were dirtied before the
                        // run: same size, and no time stamp moves
};

inline constexpr FaultKind allFaultKinds[] = {
    FaultKind::None,          FaultKind::CutUpstream,        FaultKind::CutDownstream,
    FaultKind::Stall,         FaultKind::EarlyAnswerClose,   FaultKind::EarlyAnswerKeep,
    FaultKind::CloseIdle,     FaultKind::CloseAfterNextHead, FaultKind::TruncatedAnswer,
    FaultKind::GarbledAnswer, FaultKind::OversizedAnswer,    FaultKind::FileRewritten,
    FaultKind::FileTruncated, FaultKind::FileGrown,          FaultKind::FileMappedRewritten,
};

// The faults that change the file being sent, rather than the connection.
inline bool changesTheFile(FaultKind kind) {
  return kind == FaultKind::FileRewritten || kind == FaultKind::FileTruncated || kind == FaultKind::FileGrown ||
         kind == FaultKind::FileMappedRewritten;
}

// How the proxy ends a connection to the tool.
enum class CloseStyle {
  CloseNotify,   // TLS close_notify, then FIN
  Fin,           // FIN without close_notify: an unexpected end of the TLS stream
  Reset,         // RST
};

// What a made-up answer says.
enum class MadeUpAnswer {
  Stored,      // 200 with the object's key
  Duplicate,   // the service's "Duplicate" refusal, which makes the tool replace the object
  Refused,     // 413 "Payload too large"
};

struct Fault {
  FaultKind kind = FaultKind::None;
  int request = 0;               // which request (0 = the first the proxy sees) the fault hits
  std::uint64_t offset = 0;      // cuts and stalls: byte of that request or answer; early answers and
                                 // file changes: body bytes of the target file's request passed first
  bool downstream = false;       // stalls: in the answer rather than the request
  unsigned pauseMs = 0;          // stalls
  CloseStyle close = CloseStyle::CloseNotify;
  MadeUpAnswer answer = MadeUpAnswer::Stored;   // early answers; oversized ones: Stored pads the
                                                // server's own answer, Refused makes up a refusal
  std::size_t file = 0;          // early answers and file changes: index of the target file
  std::uint64_t size = 0;        // oversized answers: body bytes
  std::uint64_t pick = 0;        // truncated and garbled answers: where to cut, which bytes to change
};

const char* kindName(FaultKind kind);
const char* closeName(CloseStyle style);
const char* answerName(MadeUpAnswer answer);
// One line that names the fault and where it strikes, e.g. for a failure report.
std::string describe(const Fault& fault, const std::vector<std::string>& paths);

}  // namespace lomars::chaos
