#include "loopback/loopback_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace lomars::testing::loopback {
namespace {

std::string openSslError() {
  unsigned long code = ERR_get_error();
  char text[256] = "unknown error";
  if (code != 0) ERR_error_string_n(code, text, sizeof text);
  return text;
}

// Picks the first of the listener's protocols that the client offers (`in`: length-prefixed names).
int selectAlpn(SSL*, const unsigned char** out, unsigned char* outLength, const unsigned char* in,
               unsigned int inLength, void* arg) {
  // The outer loop runs over the listener's list, so its order wins: with {"h2", "http/1.1"} and a
  // client offering http/1.1 before h2, the result is h2.
  for (const std::string& wanted : *static_cast<const std::vector<std::string>*>(arg)) {
    // Each entry is a length byte and that many characters, so "h2" takes 3 bytes and i moves from
    // 0 to 3. The min() keeps the copy inside the list if a length runs past its end.
    for (unsigned int i = 0; i < inLength; i += 1u + in[i]) {
      std::string offered(reinterpret_cast<const char*>(in + i + 1), std::min<unsigned int>(in[i], inLength - i - 1));
      if (offered == wanted) {
        *out = in + i + 1;
        *outLength = in[i];
        return SSL_TLSEXT_ERR_OK;
      }
    }
  }
  return SSL_TLSEXT_ERR_NOACK;
}

}  // namespace

void blockSigpipeInThisThread() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

SSL_CTX* makeTlsContext(const Certificate& certificate) {
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  if (ctx == nullptr) throw std::runtime_error("SSL_CTX_new: " + openSslError());
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  // A client that closes without close_notify has still ended its stream; treat it as such.
  SSL_CTX_set_options(ctx, SSL_OP_IGNORE_UNEXPECTED_EOF);
  // Read-ahead lets one read take several records, which keeps large uploads fast.
  SSL_CTX_set_read_ahead(ctx, 1);
  SSL_CTX_set_default_read_buffer_len(ctx, 256 * 1024);
  if (SSL_CTX_use_certificate_chain_file(ctx, certificate.certFile.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(ctx, certificate.keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
    std::string error = openSslError();
    SSL_CTX_free(ctx);
    throw std::runtime_error("loading the server certificate: " + error);
  }
  return ctx;
}

long Connection::read(char* buffer, std::size_t size) {
  if (broken_) return -1;
  if (ended_) return 0;
  if (ssl_ == nullptr) {
    for (;;) {
      ssize_t n = ::recv(fd_, buffer, size, 0);
      if (n >= 0) return static_cast<long>(n);
      if (errno != EINTR) return -1;
    }
  }
  std::size_t total = 0;
  while (total < size) {
    std::size_t got = 0;
    if (SSL_read_ex(ssl_, buffer + total, size - total, &got) == 1) {
      total += got;
      // SSL_has_pending also counts bytes read ahead but not yet decrypted, which SSL_pending
      // would leave out. With nothing held, another read would wait on the socket, so the bytes
      // gathered so far are returned.
      if (SSL_has_pending(ssl_) == 0) break;
      continue;
    }
    int error = SSL_get_error(ssl_, 0);
    if (error == SSL_ERROR_ZERO_RETURN) ended_ = true;
    else broken_ = true;
    ERR_clear_error();
    break;
  }
  // Bytes that arrived before the end or the error go out first; the flag set above makes the next
  // call return 0 or -1.
  if (total > 0) return static_cast<long>(total);
  return broken_ ? -1 : 0;
}

bool Connection::writeAll(const char* data, std::size_t size) {
  if (broken_) return false;
  while (size > 0) {
    std::size_t sent = 0;
    if (ssl_ != nullptr) {
      if (SSL_write_ex(ssl_, data, size, &sent) != 1) {
        broken_ = true;
        ERR_clear_error();
        return false;
      }
    } else {
      // MSG_NOSIGNAL covers the plain socket; writes through OpenSSL don't carry that flag and
      // depend on SIGPIPE being blocked in the thread.
      ssize_t n = ::send(fd_, data, size, MSG_NOSIGNAL);
      if (n < 0) {
        if (errno == EINTR) continue;
        broken_ = true;
        return false;
      }
      sent = static_cast<std::size_t>(n);
    }
    data += sent;
    size -= sent;
  }
  return true;
}

bool Connection::hasBufferedInput() const { return ssl_ != nullptr && SSL_has_pending(ssl_) == 1; }

void Connection::finishSending() {
  // The handler may already have called this, and serve() calls it again, so only the first call
  // acts.
  if (sendingFinished_) return;
  sendingFinished_ = true;
  // OpenSSL forbids SSL_shutdown after a fatal error, so a broken stream gets only the FIN.
  if (ssl_ != nullptr && !broken_) {
    SSL_shutdown(ssl_);
    ERR_clear_error();
  }
  ::shutdown(fd_, SHUT_WR);
}

void Connection::discardUntilEnd() {
  char sink[16 * 1024];
  while (read(sink, sizeof sink) > 0) {
  }
}

LoopbackListener::LoopbackListener(uint16_t port, const Certificate* certificate, Handler handler,
                                   std::vector<std::string> alpn)
    : handler_(std::move(handler)), alpn_(std::move(alpn)) {
  if (certificate != nullptr) tls_ = makeTlsContext(*certificate);
  if (tls_ != nullptr && !alpn_.empty()) SSL_CTX_set_alpn_select_cb(tls_, selectAlpn, &alpn_);
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) {
    // A throwing constructor gets no destructor call, so each failure path from here on frees what
    // exists so far; SSL_CTX_free accepts null.
    SSL_CTX_free(tls_);
    throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
  }
  int one = 1;
  ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  socklen_t length = sizeof address;
  // Port 0 lets the kernel choose; getsockname writes the real port back into address, from which
  // port_ is taken.
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listenFd_, 128) != 0 ||
      ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::string error = std::strerror(errno);
    ::close(listenFd_);
    SSL_CTX_free(tls_);
    throw std::runtime_error("listening on 127.0.0.1:" + std::to_string(port) + ": " + error);
  }
  port_ = ntohs(address.sin_port);
  acceptThread_ = std::thread([this] { acceptLoop(); });
}

LoopbackListener::~LoopbackListener() {
  stopping_ = true;
  // shutdown() wakes a thread blocked in accept() on Linux; close() alone would not.
  ::shutdown(listenFd_, SHUT_RDWR);
  acceptThread_.join();
  ::close(listenFd_);
  std::list<Worker> workers;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [number, fd] : openFds_) ::shutdown(fd, SHUT_RDWR);
    // The workers are moved out and joined without the lock, because serve() takes mutex_ to
    // remove its socket; joining while holding it would deadlock.
    workers.swap(workers_);
  }
  for (auto& worker : workers) worker.thread.join();
  SSL_CTX_free(tls_);
}

void LoopbackListener::acceptLoop() {
  blockSigpipeInThisThread();
  while (!stopping_) {
    int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (stopping_) break;
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        // Out of descriptors: give running connections a moment to end instead of spinning.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      continue;
    }
    int one = 1;
    // Answers are small and written at once; Nagle's delay would only slow down a keep-alive run.
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    int number = ++accepted_;
    std::lock_guard lock(mutex_);
    reapFinishedWorkers();
    openFds_[number] = fd;
    auto finished = std::make_shared<std::atomic<bool>>(false);
    workers_.push_back(Worker{std::thread([this, fd, number, finished] {
                                serve(fd, number);
                                *finished = true;
                              }),
                              finished});
  }
}

// The caller must hold mutex_. A worker sets finished after serve() has released that mutex, so
// joining here can't deadlock and waits only for the thread's exit.
void LoopbackListener::reapFinishedWorkers() {
  for (auto it = workers_.begin(); it != workers_.end();) {
    if (*it->finished) {
      it->thread.join();
      it = workers_.erase(it);
    } else {
      ++it;
    }
  }
}

void LoopbackListener::serve(int fd, int number) {
  SSL* ssl = nullptr;
  bool ready = true;
  if (tls_ != nullptr) {
    ssl = SSL_new(tls_);
    // The handshake runs on the worker, so a slow client doesn't hold up accepting. When it fails,
    // the handler is skipped and the socket goes straight to the cleanup below.
    ready = ssl != nullptr && SSL_set_fd(ssl, fd) == 1 && SSL_accept(ssl) == 1;
    ERR_clear_error();
  }
  if (ready) {
    Connection connection(fd, ssl, number);
    try {
      handler_(connection);
    } catch (...) {
      // A handler failure ends this connection only; the listener keeps serving.
    }
    connection.finishSending();
  }
  {
    // Under the lock, so the destructor never shuts down a descriptor number already reused.
    std::lock_guard lock(mutex_);
    openFds_.erase(number);
    ::close(fd);
  }
  SSL_free(ssl);
}

}  // namespace lomars::testing::loopback
