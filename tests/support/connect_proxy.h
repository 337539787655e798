#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "loopback/certificate.h"

namespace lomars::testing {

// An HTTPS proxy on 127.0.0.1 (tunnelling to 127.0.0.1 or localhost) that does what a client needs for a tunnel and nothing more: TLS with
// `certificate`, a CONNECT request, "200", then bytes relayed both ways until either side ends.
// Any other request is answered 405 and the connection closed.
class ConnectProxy {
 public:
  explicit ConnectProxy(const Certificate& certificate);
  ~ConnectProxy();
  ConnectProxy(const ConnectProxy&) = delete;
  ConnectProxy& operator=(const ConnectProxy&) = delete;

  std::string url() const;  // https://127.0.0.1:<port> (localhost for the Windows tool)
  int tunnels() const;      // CONNECT requests it opened a tunnel for

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace lomars::testing
