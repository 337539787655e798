/*
 * Answers each connection with one scripted behaviour in place of proper HTTP handling. The
 * constructor fills a heap-held State with the reply and, for https, a certificate, then creates
 * the listener, whose handler passes each connection to answer. That reads the request head first,
 * returns unanswered if it can't, and otherwise follows the reply's mode. No mode goes on to a
 * second request on the same connection.
 */
#include "support/raw_server.h"

#include <algorithm>

#include "loopback/certificate.h"
#include "loopback/http_message.h"
#include "loopback/loopback_listener.h"
#include "loopback/temp_dir.h"

namespace lomars::testing {

using namespace loopback;

namespace {

constexpr std::uint64_t kEndlessLimit = 1ull << 30;

// Reads and drops up to `limit` body bytes; false if the connection ended first.
bool dropBody(RequestReader& reader, std::uint64_t limit) {
  std::vector<char> sink(64 * 1024);
  while (limit > 0) {
    // The min keeps a read from going past the limit: with 100000 bytes to drop, the first read
    // asks for 65536 and, if that came back full, the next for 34464.
    long n = reader.readBody(sink.data(), static_cast<std::size_t>(std::min<std::uint64_t>(limit, sink.size())));
    // Zero is the body's proper end, so a body shorter than the limit still counts as success.
    if (n <= 0) return n == 0;
    limit -= static_cast<std::uint64_t>(n);
  }
  return true;
}

void sendEndlessHeaders(Connection& connection) {
  if (!connection.writeAll("HTTP/1.1 200 OK\r\n")) return;
  std::string block;
  std::uint64_t sent = 0;
  // No blank line is sent, so the client never sees the headers end. The total is checked between
  // blocks of at least 64 KiB, so it can run past the limit by about one block.
  for (unsigned long line = 0; sent < kEndlessLimit; ) {
    block.clear();
    while (block.size() < 64 * 1024) {
      block += "X-Filler-" + std::to_string(line++) + ": " + std::string(100, 'a') + "\r\n";
    }
    if (!connection.writeAll(block)) return;
    sent += block.size();
  }
}

void answer(Connection& connection, const RawReply& reply) {
  RequestReader reader(connection);
  RequestHead head;
  if (reader.readHead(head) != RequestReader::HeadStatus::Ok) return;
  switch (reply.mode) {
    case RawReply::Mode::SendThenClose:
      // UINT64_MAX is in effect no limit. Closing a socket with unread input can make TCP reset
      // the connection and lose the answer, so the body is drained first.
      if (!dropBody(reader, UINT64_MAX)) return;
      connection.writeAll(reply.bytes);
      connection.closeAfterAnswer();
      return;
    case RawReply::Mode::SendBeforeBody:
      connection.writeAll(reply.bytes);
      connection.discardUntilEnd();
      return;
    case RawReply::Mode::CloseAfterHead:
      return;
    case RawReply::Mode::HoldAnswer:
      if (!dropBody(reader, UINT64_MAX)) return;
      connection.discardUntilEnd();
      return;
    case RawReply::Mode::CloseMidBody:
      dropBody(reader, reader.declaredLength() / 2);
      return;
    case RawReply::Mode::EndlessHeaders:
      sendEndlessHeaders(connection);
      return;
  }
}

}  // namespace

struct RawServer::State {
  RawReply reply;
  bool tls;
  std::unique_ptr<TempDir> tlsDirectory;
  Certificate certificate;
  std::unique_ptr<LoopbackListener> listener;
};

RawServer::RawServer(RawReply reply, bool tls, std::vector<std::string> hosts) : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.reply = std::move(reply);
  s.tls = tls;
  if (tls) {
    s.tlsDirectory = std::make_unique<TempDir>();
    s.certificate = makeCertificate(s.tlsDirectory->path(), hosts);
  }
  // Created last, because the handler reads s.reply. The captured reference stays valid since
  // State lives on the heap and doesn't move.
  s.listener = std::make_unique<LoopbackListener>(0, tls ? &s.certificate : nullptr,
                                                  [&s](Connection& connection) { answer(connection, s.reply); });
}

// The listener goes first, while the reply and certificate it refers to still exist.
RawServer::~RawServer() { state_->listener.reset(); }

std::string RawServer::baseUrl() const {
  return std::string(state_->tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port());
}
std::string RawServer::caFile() const { return state_->tls ? state_->certificate.certFile : ""; }
uint16_t RawServer::port() const { return state_->listener->port(); }
int RawServer::connections() const { return state_->listener->connections(); }

}  // namespace lomars::testing
