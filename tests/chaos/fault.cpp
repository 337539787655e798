#include "chaos/fault.h"

namespace lomars::chaos {

const char* kindName(FaultKind kind) {
  switch (kind) {
    case FaultKind::None: return "none";
    case FaultKind::CutUpstream: return "cut-upstream";
    case FaultKind::CutDownstream: return "cut-downstream";
    case FaultKind::Stall: return "stall";
    case FaultKind::EarlyAnswerClose: return "early-answer-close";
    case FaultKind::EarlyAnswerKeep: return "early-answer-keep";
    case FaultKind::CloseIdle: return "close-idle";
    case FaultKind::CloseAfterNextHead: return "close-after-next-head";
    case FaultKind::TruncatedAnswer: return "truncated-answer";
    case FaultKind::GarbledAnswer: return "garbled-answer";
    case FaultKind::OversizedAnswer: return "oversized-answer";
    case FaultKind::FileRewritten: return "file-rewritten";
    case FaultKind::FileTruncated: return "file-truncated";
    case FaultKind::FileGrown: return "file-grown";
    case FaultKind::FileMappedRewritten: return "file-mapped-rewritten";
  }
  return "?";
}

const char* closeName(CloseStyle style) {
  switch (style) {
    case CloseStyle::CloseNotify: return "close_notify";
    case CloseStyle::Fin: return "FIN";
    case CloseStyle::Reset: return "RST";
  }
  return "?";
}

const char* answerName(MadeUpAnswer answer) {
  switch (answer) {
    case MadeUpAnswer::Stored: return "200 stored";
    case MadeUpAnswer::Duplicate: return "400 Duplicate";
    case MadeUpAnswer::Refused: return "413 refused";
  }
  return "?";
}

std::string describe(const Fault& fault, const std::vector<std::string>& paths) {
  std::string text = kindName(fault.kind);
  auto target = [&] {
    return fault.file < paths.size() ? "\"" + paths[fault.file] + "\"" : std::string("?");
  };
  auto request = "request " + std::to_string(fault.request);
  switch (fault.kind) {
    case FaultKind::None:
      break;
    case FaultKind::CutUpstream:
    case FaultKind::CutDownstream:
      text += " (" + std::string(closeName(fault.close)) + " at byte " + std::to_string(fault.offset) + " of " +
              (fault.kind == FaultKind::CutUpstream ? request : "the answer to " + request) + ")";
      break;
    case FaultKind::Stall:
      text += " (" + std::to_string(fault.pauseMs) + " ms at byte " + std::to_string(fault.offset) + " of " +
              (fault.downstream ? "the answer to " + request : request) + ")";
      break;
    case FaultKind::EarlyAnswerClose:
    case FaultKind::EarlyAnswerKeep:
      text += " (" + std::string(answerName(fault.answer)) + " after " + std::to_string(fault.offset) +
              " body bytes of " + target() +
              (fault.kind == FaultKind::EarlyAnswerClose ? ", then " + std::string(closeName(fault.close)) : "") + ")";
      break;
    case FaultKind::CloseIdle:
    case FaultKind::CloseAfterNextHead:
      text += " (" + std::string(closeName(fault.close)) + ", from " + request + " on)";
      break;
    case FaultKind::TruncatedAnswer:
      text += " (answer to " + request + ", then " + closeName(fault.close) + ")";
      break;
    case FaultKind::GarbledAnswer:
      text += " (answer to " + request + ")";
      break;
    case FaultKind::OversizedAnswer:
      text += std::string(fault.answer == MadeUpAnswer::Stored ? " (the real answer padded" : " (a refusal") +
              " to " + std::to_string(fault.size) + " bytes for " + request + ")";
      break;
    case FaultKind::FileRewritten:
    case FaultKind::FileTruncated:
    case FaultKind::FileGrown:
    case FaultKind::FileMappedRewritten:
      text += " (" + target() + " after " + std::to_string(fault.offset) + " body bytes)";
      break;
  }
  return text;
}

}  // namespace lomars::chaos
