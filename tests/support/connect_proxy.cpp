#include "support/connect_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "loopback/loopback_listener.h"

namespace lomars::testing {

using namespace loopback;

namespace {

// The request head, byte by byte so that nothing after it is taken from the tunnel; empty when the
// connection ends first or the head is over 8 KiB.
std::string readHead(Connection& client) {
  std::string head;
  char c = 0;
  while (head.size() < 8192 && client.read(&c, 1) == 1) {
    head += c;
    if (head.size() >= 4 && head.compare(head.size() - 4, 4, "\r\n\r\n") == 0) return head;
  }
  return {};
}

// The port of "CONNECT 127.0.0.1:<port> HTTP/1.1" or "CONNECT localhost:<port> HTTP/1.1"; 0 for
// anything else (only loopback targets).
std::uint16_t connectPort(const std::string& head) {
  std::string prefix = "CONNECT 127.0.0.1:";
  if (head.rfind(prefix, 0) != 0) prefix = "CONNECT localhost:";
  if (head.rfind(prefix, 0) != 0) return 0;
  std::size_t end = head.find(' ', prefix.size());
  if (end == std::string::npos) return 0;
  try {
    unsigned long port = std::stoul(head.substr(prefix.size(), end - prefix.size()));
    return port > 0 && port < 65536 ? static_cast<std::uint16_t>(port) : 0;
  } catch (const std::exception&) {
    return 0;
  }
}

int connectTo(std::uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool sendAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

void relay(Connection& client, int server) {
  std::vector<char> buffer(64 * 1024);
  for (;;) {
    bool fromClient = client.hasBufferedInput();
    bool fromServer = false;
    if (!fromClient) {
      pollfd fds[2] = {{client.fd(), POLLIN, 0}, {server, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      fromClient = fds[0].revents != 0;
      fromServer = fds[1].revents != 0;
    }
    if (fromClient) {
      long n = client.read(buffer.data(), buffer.size());
      if (n <= 0 || !sendAll(server, buffer.data(), static_cast<std::size_t>(n))) return;
    }
    if (fromServer) {
      ssize_t n = ::recv(server, buffer.data(), buffer.size(), 0);
      if (n <= 0 || !client.writeAll(buffer.data(), static_cast<std::size_t>(n))) return;
    }
  }
}

}  // namespace

struct ConnectProxy::State {
  std::atomic<int> tunnels{0};
  std::unique_ptr<LoopbackListener> listener;
};

ConnectProxy::ConnectProxy(const Certificate& certificate) : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.listener = std::make_unique<LoopbackListener>(0, &certificate, [&s](Connection& client) {
    std::uint16_t port = connectPort(readHead(client));
    int server = port == 0 ? -1 : connectTo(port);
    if (server < 0) {
      client.writeAll(port == 0 ? "HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\n\r\n"
                                : "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
      client.closeAfterAnswer();
      return;
    }
    ++s.tunnels;
    if (client.writeAll("HTTP/1.1 200 Connection established\r\n\r\n")) relay(client, server);
    ::close(server);
  });
}

ConnectProxy::~ConnectProxy() { state_->listener.reset(); }

std::string ConnectProxy::url() const {
  return "https://127.0.0.1:" + std::to_string(state_->listener->port());
}
int ConnectProxy::tunnels() const { return state_->tunnels.load(); }

}  // namespace lomars::testing
