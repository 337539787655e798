#include "chaos/fault_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <list>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "chaos/rng.h"
#include "loopback/http_message.h"
#include "loopback/loopback_listener.h"
#include "loopback/object_route.h"
#include "loopback/service_answers.h"
#include "loopback/text.h"

namespace lomars::chaos {
namespace {

namespace answers = testing::loopback::answers;
using testing::loopback::equalsIgnoringCase;

constexpr std::size_t kBlock = 64 * 1024;
// A small receive buffer towards the tool keeps what the kernel holds for it small, so that early
// answers and file changes strike while the tool still has most of a big file to send.
constexpr int kReceiveBuffer = 64 * 1024;
constexpr int kIdleSeconds = 5;       // a tool silent this long mid-exchange is cut off: no run hangs
constexpr int kUpstreamSeconds = 20;
constexpr auto kEarlyPause = std::chrono::milliseconds(300);
constexpr std::size_t kHeadLimit = 64 * 1024;

struct Ended {};   // the connection to the tool is over

void setTimeout(int fd, int option, int seconds) {
  timeval tv{seconds, 0};
  ::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv);
}

std::string objectName(const std::string& target) {
  auto route = testing::loopback::parseObjectRoute(target);
  return route && route->name ? *route->name : std::string();
}

std::string answerHead(int status, std::uint64_t length, bool close) {
  return testing::loopback::responseHead(status, {{"Content-Type", "application/json; charset=utf-8"}}, length, close);
}

testing::Answer madeUp(MadeUpAnswer kind, const std::string& name) {
  switch (kind) {
    case MadeUpAnswer::Stored: return answers::stored("lomar/" + name);
    case MadeUpAnswer::Duplicate: return answers::duplicate();
    case MadeUpAnswer::Refused: break;
  }
  return answers::error(413, "413", "Payload too large", "The object exceeded the maximum allowed size",
                        "EntityTooLarge");
}

// The parts of a request or answer head that framing depends on.
struct Head {
  std::string raw;                   // as received, blank line included
  std::string first[3];              // request: method, target, version; answer: version, status, reason
  std::optional<std::uint64_t> length;
  bool chunked = false;
  bool close = false;
};

std::optional<Head> parseHead(std::string raw) {
  Head head;
  head.raw = std::move(raw);
  std::size_t lineEnd = head.raw.find("\r\n");
  std::string line = head.raw.substr(0, lineEnd);
  std::size_t a = line.find(' ');
  std::size_t b = a == std::string::npos ? a : line.find(' ', a + 1);
  if (b == std::string::npos) return std::nullopt;
  head.first[0] = line.substr(0, a);
  head.first[1] = line.substr(a + 1, b - a - 1);
  head.first[2] = line.substr(b + 1);
  for (std::size_t at = lineEnd + 2; at < head.raw.size();) {
    std::size_t end = head.raw.find("\r\n", at);
    if (end == std::string::npos || end == at) break;
    std::string field = head.raw.substr(at, end - at);
    at = end + 2;
    std::size_t colon = field.find(':');
    if (colon == std::string::npos) return std::nullopt;
    std::string name = field.substr(0, colon);
    std::string value = field.substr(colon + 1);
    value.erase(0, value.find_first_not_of(" \t"));
    value.erase(value.find_last_not_of(" \t") + 1);
    if (equalsIgnoringCase(name, "Content-Length")) {
      if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
      head.length = std::stoull(value);
    } else if (equalsIgnoringCase(name, "Transfer-Encoding")) {
      head.chunked = true;
    } else if (equalsIgnoringCase(name, "Connection") && equalsIgnoringCase(value, "close")) {
      head.close = true;
    }
  }
  return head;
}

}  // namespace

struct FaultProxy::State {
  Fault fault;
  std::string targetName;
  BodyHook hook;
  std::uint16_t upstreamPort = 0;
  SSL_CTX* tls = nullptr;
  int listenFd = -1;
  std::uint16_t port = 0;
  std::atomic<bool> stopping{false};
  std::thread acceptThread;

  mutable std::mutex mutex;   // guards everything below
  bool fired = false;
  std::string firedNote;
  int nextIndex = 0;
  std::map<int, ProxiedRequest> requests;
  std::vector<std::string> troubles;
  std::set<int> openFds;
  std::list<std::thread> sessions;

  // True once: for the caller that is to make the fault strike now.
  bool claim(const std::string& note) {
    std::lock_guard lock(mutex);
    if (fired) return false;
    fired = true;
    firedNote = note;
    return true;
  }
  void trouble(const std::string& what) {
    std::lock_guard lock(mutex);
    troubles.push_back(what);
  }
  template <typename Change>
  void update(int index, Change change) {
    std::lock_guard lock(mutex);
    change(requests[index]);
  }
  void acceptLoop();
};

namespace {

// One connection from the tool, served on its own thread.
class Session {
 public:
  Session(FaultProxy::State& state, int fd, SSL* ssl) : s_(state), fd_(fd), ssl_(ssl) {}

  void run() {
    try {
      serve();
    } catch (const Ended&) {
    }
    closeUpstream();
    closeDownstream();
  }

 private:
  const Fault& fault() const { return s_.fault; }

  void serve() {
    for (;;) {
      std::optional<Head> head = readRequestHead();
      if (!head) return;
      int index = index_;
      std::string name = objectName(head->first[1]);
      s_.update(index, [&](ProxiedRequest& r) {
        r.method = head->first[0];
        r.target = head->first[1];
        r.declared = head->length.value_or(0);
      });
      if (head->chunked) {
        s_.trouble("the tool sent a chunked body, which the proxy does not relay");
        endDownstream(CloseStyle::Fin);
      }
      if (fault().kind == FaultKind::CloseAfterNextHead && served_ > 0 && index >= fault().request &&
          s_.claim("closed after the head of request " + std::to_string(index) + ", its connection's request " +
                   std::to_string(served_ + 1))) {
        endDownstream(fault().close);
      }
      if (relayRequest(*head, index, name)) relayAnswer(index);
      ++served_;
      index_ = -1;
      sinceStart_ = 0;
      if (head->close) endDownstream(CloseStyle::CloseNotify);
      if (fault().kind == FaultKind::CloseIdle && index >= fault().request &&
          s_.claim("closed after the answer to request " + std::to_string(index))) {
        endDownstream(fault().close);
      }
    }
  }

  // Reads more bytes from the tool into in_; false when it closed or went silent. A cut that
  // falls within the bytes read keeps only those before it and ends the connection on the next call.
  bool readMore() {
    if (cutPending_) endDownstream(fault().close);
    char buffer[kBlock];
    std::size_t got = 0;
    if (SSL_read_ex(ssl_, buffer, sizeof buffer, &got) != 1) {
      broken_ = SSL_get_error(ssl_, 0) != SSL_ERROR_ZERO_RETURN;
      ERR_clear_error();
      return false;
    }
    if (index_ < 0) {
      std::lock_guard lock(s_.mutex);
      index_ = s_.nextIndex++;
    }
    bool stall = false;
    if (index_ == fault().request && sinceStart_ + got > fault().offset) {
      std::string where = " at byte " + std::to_string(fault().offset) + " of request " + std::to_string(index_);
      if (fault().kind == FaultKind::CutUpstream && s_.claim("cut" + where)) {
        got = static_cast<std::size_t>(fault().offset - sinceStart_);
        cutPending_ = true;
      } else if (fault().kind == FaultKind::Stall && !fault().downstream && s_.claim("stalled" + where)) {
        stall = true;
      }
    }
    in_.append(buffer, got);
    sinceStart_ += got;
    if (stall) std::this_thread::sleep_for(std::chrono::milliseconds(fault().pauseMs));
    if (got == 0 && cutPending_) endDownstream(fault().close);
    return true;
  }

  // The next request's head; none when the tool closed the connection between requests.
  std::optional<Head> readRequestHead() {
    std::size_t end;
    while ((end = in_.find("\r\n\r\n")) == std::string::npos) {
      if (in_.size() > kHeadLimit) {
        s_.trouble("a request head of more than 64 KiB");
        endDownstream(CloseStyle::Fin);
      }
      if (!readMore()) {
        if (in_.empty()) return std::nullopt;
        throw Ended{};
      }
    }
    std::optional<Head> head = parseHead(in_.substr(0, end + 4));
    in_.erase(0, end + 4);
    if (!head) {
      s_.trouble("a request head the proxy cannot read");
      endDownstream(CloseStyle::Fin);
    }
    return head;
  }

  // Forwards the head and the body; false when the proxy made up the answer itself and the
  // connection goes on.
  bool relayRequest(const Head& head, int index, const std::string& name) {
    openUpstream();
    writeUp(head.raw.data(), head.raw.size());
    const bool onTarget = !name.empty() && name == s_.targetName;
    const bool fileChange = changesTheFile(fault().kind);
    const bool early = fault().kind == FaultKind::EarlyAnswerClose || fault().kind == FaultKind::EarlyAnswerKeep;
    std::uint64_t remaining = head.length.value_or(0);
    std::uint64_t received = 0;
    bool forwarding = true;
    while (remaining > 0) {
      if (in_.empty() && !readMore()) throw Ended{};   // the tool went away mid-body
      std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(in_.size(), remaining));
      if (forwarding) writeUp(in_.data(), take);
      in_.erase(0, take);
      received += take;
      remaining -= take;
      s_.update(index, [&](ProxiedRequest& r) { r.received = received; });
      if (!onTarget || received < fault().offset) continue;
      std::string where = " after " + std::to_string(received) + " body bytes of request " + std::to_string(index);
      if (fileChange && s_.claim("changed the file" + where)) s_.hook();
      if (early && remaining > 0 && s_.claim("answered" + where)) {
        // Nothing more reaches the server: the object must not count as stored.
        closeUpstream();
        forwarding = false;
        bool close = fault().kind == FaultKind::EarlyAnswerClose;
        testing::Answer answer = madeUp(fault().answer, name);
        startAnswer(index);
        writeDown(answerHead(answer.status, answer.body.size(), close) + answer.body);
        s_.update(index, [](ProxiedRequest& r) { r.answered = true; });
        // Stop reading for a moment, so the answer is what the tool sees while its body is stuck.
        std::this_thread::sleep_for(kEarlyPause);
        if (close) endDownstream(fault().close);
      }
    }
    return forwarding;
  }

  void relayAnswer(int index) {
    std::string answer = readUpstreamAnswer();
    s_.update(index, [](ProxiedRequest& r) {
      r.answered = true;
      r.wholeBeforeAnswer = r.received == r.declared;
    });
    startAnswer(index);
    if (index != fault().request) return writeDown(answer);
    switch (fault().kind) {
      case FaultKind::TruncatedAnswer:
        if (s_.claim("cut the answer to request " + std::to_string(index))) {
          std::size_t keep = static_cast<std::size_t>(fault().pick % answer.size());
          writeDown(answer.substr(0, keep));
          endDownstream(fault().close);
        }
        break;
      case FaultKind::GarbledAnswer:
        if (s_.claim("garbled the answer to request " + std::to_string(index))) {
          Rng rng(fault().pick);
          for (auto n = rng.between(1, 3); n > 0; --n) {
            std::size_t at = static_cast<std::size_t>(rng.between(0, answer.size() - 1));
            answer[at] = static_cast<char>(answer[at] ^ static_cast<char>(rng.between(1, 255)));
          }
        }
        break;
      case FaultKind::OversizedAnswer:
        if (s_.claim("sent an answer of " + std::to_string(fault().size) + " bytes for request " +
                     std::to_string(index))) {
          return writeOversized(answer);
        }
        break;
      default:
        break;
    }
    writeDown(answer);
  }

  // An answer with a body of fault().size bytes, streamed. Stored: the server's own answer, its
  // status kept and its JSON padded with spaces, so that it never claims more than the server did
  // (a made-up 2xx in place of a refusal would blame the tool for the proxy's lie). Refused: a
  // refusal whose message is that long, which claims nothing.
  void writeOversized(const std::string& real) {
    std::uint64_t size = fault().size;
    std::string prefix, suffix;
    char filler = ' ';
    int status = 400;
    if (fault().answer == MadeUpAnswer::Stored) {
      std::size_t headEnd = real.find("\r\n\r\n") + 4;
      std::optional<Head> head = parseHead(real.substr(0, headEnd));
      status = head ? std::atoi(head->first[1].c_str()) : 500;
      prefix = real.substr(headEnd);
    } else {
      prefix = R"({"statusCode":"413","error":"Payload too large","message":")";
      suffix = R"("})";
      filler = 'm';
    }
    size = std::max<std::uint64_t>(size, prefix.size() + suffix.size());
    writeDown(answerHead(status, size, false) + prefix);
    std::string block(1 << 20, filler);
    for (std::uint64_t left = size - prefix.size() - suffix.size(); left > 0;) {
      std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
      writeDown(block.data(), n);
      left -= n;
    }
    writeDown(suffix);
  }

  void startAnswer(int index) {
    answerIndex_ = index;
    answerWritten_ = 0;
  }

  void writeDown(const std::string& data) { writeDown(data.data(), data.size()); }

  // Sends answer bytes to the tool; a cut or stall set for this answer strikes at its byte.
  void writeDown(const char* data, std::size_t size) {
    if (answerIndex_ == fault().request && answerWritten_ + size > fault().offset &&
        (fault().kind == FaultKind::CutDownstream || (fault().kind == FaultKind::Stall && fault().downstream))) {
      std::string where = " at byte " + std::to_string(fault().offset) + " of the answer to request " +
                          std::to_string(answerIndex_);
      bool cut = fault().kind == FaultKind::CutDownstream;
      if (s_.claim((cut ? "cut" : "stalled") + where)) {
        auto keep = static_cast<std::size_t>(fault().offset - answerWritten_);
        sendDown(data, keep);
        if (cut) endDownstream(fault().close);
        std::this_thread::sleep_for(std::chrono::milliseconds(fault().pauseMs));
        data += keep;
        size -= keep;
        answerWritten_ += keep;
      }
    }
    sendDown(data, size);
    answerWritten_ += size;
  }

  void sendDown(const char* data, std::size_t size) {
    while (size > 0) {
      std::size_t sent = 0;
      if (broken_ || SSL_write_ex(ssl_, data, size, &sent) != 1) {
        broken_ = true;
        ERR_clear_error();
        throw Ended{};
      }
      data += sent;
      size -= sent;
    }
  }

  // Ends the connection to the tool in the given way, and this session with it.
  [[noreturn]] void endDownstream(CloseStyle style) {
    closeUpstream();
    if (style == CloseStyle::Reset) {
      linger hard{1, 0};
      ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    } else {
      if (style == CloseStyle::CloseNotify && !broken_) SSL_shutdown(ssl_);
      ERR_clear_error();
      ::shutdown(fd_, SHUT_WR);
      // Closing with unread bytes would send RST instead; let the tool see the end and go first.
      setTimeout(fd_, SO_RCVTIMEO, 1);
      char sink[kBlock];
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
      while (::recv(fd_, sink, sizeof sink, 0) > 0 && std::chrono::steady_clock::now() < deadline) {
      }
    }
    closeDownstream();
    throw Ended{};
  }

  void closeDownstream() {
    if (fd_ < 0) return;
    std::lock_guard lock(s_.mutex);
    s_.openFds.erase(fd_);
    ::close(fd_);
    fd_ = -1;
  }

  void openUpstream() {
    if (up_ >= 0) return;
    up_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(s_.upstreamPort);
    if (up_ < 0 || ::connect(up_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      s_.trouble(std::string("cannot reach the storage server: ") + std::strerror(errno));
      endDownstream(CloseStyle::Fin);
    }
    int one = 1;
    ::setsockopt(up_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    setTimeout(up_, SO_RCVTIMEO, kUpstreamSeconds);
    setTimeout(up_, SO_SNDTIMEO, kUpstreamSeconds);
    upIn_.clear();
  }

  void closeUpstream() {
    if (up_ < 0) return;
    ::close(up_);
    up_ = -1;
  }

  void writeUp(const char* data, std::size_t size) {
    while (size > 0) {
      ssize_t n = ::send(up_, data, size, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        s_.trouble(std::string("the storage server stopped reading: ") + std::strerror(errno));
        endDownstream(CloseStyle::Fin);
      }
      data += n;
      size -= static_cast<std::size_t>(n);
    }
  }

  bool readUp() {
    char buffer[kBlock];
    for (;;) {
      ssize_t n = ::recv(up_, buffer, sizeof buffer, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      upIn_.append(buffer, static_cast<std::size_t>(n));
      return true;
    }
  }

  // The storage server's whole answer, as it sent it.
  std::string readUpstreamAnswer() {
    std::size_t end;
    while ((end = upIn_.find("\r\n\r\n")) == std::string::npos) {
      if (!readUp()) {
        s_.trouble("the storage server closed without an answer");
        endDownstream(CloseStyle::Fin);
      }
    }
    std::optional<Head> head = parseHead(upIn_.substr(0, end + 4));
    if (!head || !head->length || head->chunked) {
      s_.trouble("an answer from the storage server that the proxy cannot frame");
      endDownstream(CloseStyle::Fin);
    }
    std::size_t whole = end + 4 + static_cast<std::size_t>(*head->length);
    while (upIn_.size() < whole) {
      if (!readUp()) {
        s_.trouble("the storage server's answer ended early");
        endDownstream(CloseStyle::Fin);
      }
    }
    std::string answer = upIn_.substr(0, whole);
    upIn_.erase(0, whole);
    if (head->close) closeUpstream();
    return answer;
  }

  FaultProxy::State& s_;
  int fd_;
  SSL* ssl_;
  bool broken_ = false;          // TLS failed: no more TLS calls but SSL_free
  int up_ = -1;
  std::string in_;               // bytes from the tool not yet relayed
  std::string upIn_;             // bytes from the server not yet relayed
  int index_ = -1;               // the request whose bytes are arriving; -1 between requests
  std::uint64_t sinceStart_ = 0; // bytes of that request so far
  bool cutPending_ = false;
  int answerIndex_ = -1;
  std::uint64_t answerWritten_ = 0;
  int served_ = 0;               // requests this connection served
};

}  // namespace

void FaultProxy::State::acceptLoop() {
  testing::loopback::blockSigpipeInThisThread();
  while (!stopping) {
    int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (stopping) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    setTimeout(fd, SO_RCVTIMEO, kIdleSeconds);
    setTimeout(fd, SO_SNDTIMEO, kIdleSeconds);
    std::lock_guard lock(mutex);
    openFds.insert(fd);
    sessions.emplace_back([this, fd] {
      SSL* ssl = SSL_new(tls);
      if (ssl != nullptr && SSL_set_fd(ssl, fd) == 1 && SSL_accept(ssl) == 1) {
        Session(*this, fd, ssl).run();
      } else {
        std::lock_guard inner(mutex);
        openFds.erase(fd);
        ::close(fd);
      }
      ERR_clear_error();
      SSL_free(ssl);
    });
  }
}

FaultProxy::FaultProxy(const testing::Certificate& certificate, std::uint16_t upstreamPort, Fault fault,
                       std::string targetName, BodyHook hook)
    : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.fault = fault;
  s.targetName = std::move(targetName);
  s.hook = std::move(hook);
  s.upstreamPort = upstreamPort;
  s.tls = testing::loopback::makeTlsContext(certificate);
  // Without read-ahead: it would drain the small receive buffer into a large one of its own, and the
  // tool's sending would no longer stall while the proxy holds back.
  SSL_CTX_set_read_ahead(s.tls, 0);
  s.listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  int small = kReceiveBuffer;
  ::setsockopt(s.listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  // Set before listen(), so that accepted connections inherit it and scale their window to it.
  ::setsockopt(s.listenFd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (s.listenFd < 0 || ::bind(s.listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(s.listenFd, 16) != 0 || ::getsockname(s.listenFd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::string error = std::strerror(errno);
    if (s.listenFd >= 0) ::close(s.listenFd);
    SSL_CTX_free(s.tls);
    throw std::runtime_error("the proxy cannot listen: " + error);
  }
  s.port = ntohs(address.sin_port);
  s.acceptThread = std::thread([&s] { s.acceptLoop(); });
}

FaultProxy::~FaultProxy() {
  State& s = *state_;
  s.stopping = true;
  ::shutdown(s.listenFd, SHUT_RDWR);   // wakes accept()
  s.acceptThread.join();
  ::close(s.listenFd);
  std::list<std::thread> sessions;
  {
    std::lock_guard lock(s.mutex);
    for (int fd : s.openFds) ::shutdown(fd, SHUT_RDWR);
    sessions.swap(s.sessions);
  }
  for (auto& session : sessions) session.join();
  SSL_CTX_free(s.tls);
}

std::uint16_t FaultProxy::port() const { return state_->port; }

std::optional<std::string> FaultProxy::fired() const {
  std::lock_guard lock(state_->mutex);
  if (!state_->fired) return std::nullopt;
  return state_->firedNote;
}

std::vector<ProxiedRequest> FaultProxy::requests() const {
  std::lock_guard lock(state_->mutex);
  std::vector<ProxiedRequest> out;
  for (const auto& [index, request] : state_->requests) out.push_back(request);
  return out;
}

std::vector<std::string> FaultProxy::troubles() const {
  std::lock_guard lock(state_->mutex);
  return state_->troubles;
}

}  // namespace lomars::chaos
