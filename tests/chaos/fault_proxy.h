#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chaos/fault.h"
#include "loopback/certificate.h"

namespace lomars::chaos {

// One request as the proxy saw it come from the tool.
struct ProxiedRequest {
  std::string method;
  std::string target;
  std::uint64_t declared = 0;        // Content-Length
  std::uint64_t received = 0;        // body bytes that arrived from the tool
  bool answered = false;             // the tool was sent an answer (real or made up)
  bool wholeBeforeAnswer = false;    // every declared byte had arrived before that answer went out
};

// A TLS server on 127.0.0.1 that the tool trusts, relaying each request to a plain-HTTP storage
// server and its answer back, with one fault injected on the way.
//
// It ends TLS itself, rather than relaying the encrypted bytes, because half of the faults must
// speak HTTP: answering before the body is read, closing a kept-alive connection once the next
// request's head is in, cutting or garbling or inflating one answer. Seeing plain HTTP also lets
// cuts and stalls land at a byte of a chosen request, and lets the proxy call back when a file's
// body has passed a given byte. It serves one request at a time per connection, which is all the
// tool ever sends; the storage server behind it answers only after reading a whole body.
class FaultProxy {
 public:
  // Called on the proxy's thread, once, when the target file's body has passed fault.offset; the
  // proxy reads nothing meanwhile, so the tool is still sending when it returns.
  using BodyHook = std::function<void()>;

  // `targetName`: the object name of the file that early answers and file changes hit.
  FaultProxy(const testing::Certificate& certificate, std::uint16_t upstreamPort, Fault fault,
             std::string targetName, BodyHook hook);
  ~FaultProxy();   // ends every connection and joins every thread
  FaultProxy(const FaultProxy&) = delete;
  FaultProxy& operator=(const FaultProxy&) = delete;

  std::uint16_t port() const;
  // What struck, once the fault has fired.
  std::optional<std::string> fired() const;
  // Requests by the order in which their first byte arrived; a request cut before its head was
  // whole has no entry.
  std::vector<ProxiedRequest> requests() const;
  // Something went wrong in the proxy itself (not a fault it was asked to make).
  std::vector<std::string> troubles() const;

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace lomars::chaos
