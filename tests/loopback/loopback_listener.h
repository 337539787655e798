#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "loopback/certificate.h"

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

namespace lomars::testing::loopback {

// A peer that goes away makes writes raise SIGPIPE, which would kill the whole test process.
// Blocking it in a server's threads (new threads inherit the mask) turns it into EPIPE without
// changing the process-wide disposition that child processes, such as the tool, would inherit.
void blockSigpipeInThisThread();

// A TLS server context with `certificate`, TLS 1.2 or later, that takes a peer's close without
// close_notify as the end of its stream. Read-ahead is on, which keeps large uploads fast. The caller
// frees it (SSL_CTX_free). Throws std::runtime_error when the certificate can't be loaded.
SSL_CTX* makeTlsContext(const Certificate& certificate);

// One accepted TCP connection, plain or TLS, used from the one thread that serves it.
class Connection {
 public:
  Connection(int fd, SSL* ssl, int number) : fd_(fd), ssl_(ssl), number_(number) {}
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Reads up to `size` bytes; returns the count, 0 at the peer's end of stream, -1 on an error.
  long read(char* buffer, std::size_t size);
  // Writes all bytes; false when the connection broke.
  bool writeAll(const char* data, std::size_t size);
  bool writeAll(const std::string& data) { return writeAll(data.data(), data.size()); }
  // Ends the sending direction (TLS close_notify, then FIN) while reads stay possible.
  void finishSending();
  // Reads and drops whatever the peer still sends, until it closes (or the listener stops).
  void discardUntilEnd();
  // After the last answer: finishes sending, then waits for the peer to close. Closing a socket that
  // still holds unread bytes makes the kernel reset the connection, which can destroy the answer on
  // its way.
  void closeAfterAnswer() {
    finishSending();
    discardUntilEnd();
  }
  // 1 for the first accepted connection of a listener, 2 for the next, ...
  int number() const { return number_; }
  // For a relay that waits on this connection and another at once: the socket, and whether TLS holds
  // bytes already read from it that a wait on the socket wouldn't see.
  int fd() const { return fd_; }
  bool hasBufferedInput() const;

 private:
  int fd_;
  SSL* ssl_;
  int number_;
  bool broken_ = false;           // a fatal error happened; no further TLS calls but SSL_free
  bool ended_ = false;            // the peer ended its stream
  bool sendingFinished_ = false;
};

// A TCP listener on 127.0.0.1 that serves every accepted connection on a thread of its own.
// It counts accepts itself, so the count is exact rather than guessed from the requests.
class LoopbackListener {
 public:
  using Handler = std::function<void(Connection&)>;

  // `certificate` null: plain TCP. The handler runs after the TLS handshake; a connection whose
  // handshake fails still counts as accepted. `alpn` names the protocols a TLS listener agrees to by
  // ALPN, in its order of preference ("h2", "http/1.1"): it picks the first one the client offers, as
  // a server that speaks HTTP/2 does. Throws std::runtime_error if it can't listen.
  LoopbackListener(uint16_t port, const Certificate* certificate, Handler handler,
                   std::vector<std::string> alpn = {});
  // Stops accepting, shuts down the open connections and joins every thread.
  ~LoopbackListener();
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  uint16_t port() const { return port_; }
  int connections() const { return accepted_.load(); }

 private:
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> finished;
  };

  void acceptLoop();
  void serve(int fd, int number);
  void reapFinishedWorkers();

  Handler handler_;
  std::vector<std::string> alpn_;
  SSL_CTX* tls_ = nullptr;
  int listenFd_ = -1;
  uint16_t port_ = 0;
  std::atomic<int> accepted_{0};
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;                        // guards openFds_ and workers_
  std::unordered_map<int, int> openFds_;   // connection number -> socket, for shutting them down
  std::list<Worker> workers_;
  std::thread acceptThread_;
};

}  // namespace lomars::testing::loopback
