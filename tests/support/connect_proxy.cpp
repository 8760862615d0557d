/*
 * Runs a small tunnelling proxy on a loopback port. An acceptor thread polls the listener and
 * gives each accepted socket a thread, which peeks at the first byte to tell SOCKS5 from HTTP.
 * Either path reads the wanted target, records it, dials the fixed upstream instead and then
 * copies bytes both ways. These threads share one State with the caller, whose mutex guards the
 * tunnel list and, while the acceptor runs, the thread list. The destructor joins the acceptor
 * before it walks the connection threads.
 */
#include "tests/support/connect_proxy.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "platform/text/text.h"

namespace tests::support {
namespace {

class Socket {
 public:
  explicit Socket(int fd = -1) : fd_(fd) {}
  ~Socket() {
    if (fd_ >= 0) close(fd_);
  }
  // The source is left at -1, so its destructor does not close the descriptor that now belongs
  // here.
  Socket(Socket&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Socket& operator=(Socket&& other) noexcept {
    // Swapping leaves the old descriptor in `other`, whose destructor closes it.
    std::swap(fd_, other.fd_);
    return *this;
  }
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Loops because send may take just part of the data. MSG_NOSIGNAL turns a write to a closed
// connection into a false result instead of a SIGPIPE that would end the process.
bool SendAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

Socket Dial(const std::string& target) {
  // Splits at the last colon because an IPv6 literal has colons of its own: "[::1]:443" gives
  // "[::1]" and "443", and the brackets come off since getaddrinfo takes the bare address.
  std::size_t colon = target.rfind(':');
  if (colon == std::string::npos) return Socket();
  std::string host = target.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[') host = host.substr(1, host.size() - 2);
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), target.substr(colon + 1).c_str(), &hints, &found) != 0)
    return Socket();
  Socket result;
  // Tries the addresses in turn until one connects. A socket that failed is closed by `s` going
  // out of scope at the end of its round.
  for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
    Socket s(socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol));
    if (s.fd() >= 0 && connect(s.fd(), a->ai_addr, a->ai_addrlen) == 0) {
      result = std::move(s);
      break;
    }
  }
  freeaddrinfo(found);
  return result;
}

// Loops because TCP may deliver the bytes in pieces. A size of zero succeeds without reading,
// while the peer closing early gives false.
bool ReceiveExactly(int fd, char* buffer, std::size_t size) {
  while (size > 0) {
    ssize_t n = recv(fd, buffer, size, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    buffer += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// The target of a SOCKS5 CONNECT request ("host:port"), after the greeting; "" when the request is
// not one. Only "no authentication" is offered.
std::string Socks5Target(int fd) {
  // Version and number of methods. Serve has peeked at the version byte without consuming it, so
  // it is still the first byte here.
  unsigned char greeting[2];
  if (!ReceiveExactly(fd, reinterpret_cast<char*>(greeting), 2)) return {};
  std::string methods(greeting[1], '\0');
  // The method list has to be consumed so that the next read starts at the request.
  if (!ReceiveExactly(fd, methods.data(), methods.size()) ||
      !SendAll(fd, std::string_view("\x05\x00", 2)))
    return {};
  unsigned char request[4];
  if (!ReceiveExactly(fd, reinterpret_cast<char*>(request), 4) || request[0] != 5 ||
      request[1] != 1)
    return {};
  std::string host;
  if (request[3] == 1) {
    unsigned char ip[4];
    if (!ReceiveExactly(fd, reinterpret_cast<char*>(ip), 4)) return {};
    host = fmt::format("{}.{}.{}.{}", ip[0], ip[1], ip[2], ip[3]);
  } else if (request[3] == 3) {
    unsigned char length = 0;
    if (!ReceiveExactly(fd, reinterpret_cast<char*>(&length), 1)) return {};
    host.resize(length);
    if (!ReceiveExactly(fd, host.data(), host.size())) return {};
  } else {
    return {};  // IPv6 addresses do not occur in these tests
  }
  unsigned char port[2];
  if (!ReceiveExactly(fd, reinterpret_cast<char*>(port), 2)) return {};
  // The port arrives with its high byte first: bytes 1 and 187 give 256 + 187 = 443.
  return fmt::format("{}:{}", host, (port[0] << 8) | port[1]);
}

// Copies both ways until either side closes.
void Relay(int a, int b) {
  char buffer[16384];
  for (;;) {
    pollfd fds[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
    // Thirty seconds without traffic in either direction end the tunnel, as does a poll error.
    if (poll(fds, 2, 30'000) <= 0) return;
    for (int i = 0; i < 2; ++i) {
      // Hang-ups and errors are reported in revents too; the recv below then returns 0 or less,
      // which ends the relay.
      if (fds[i].revents == 0) continue;
      ssize_t n = recv(fds[i].fd, buffer, sizeof buffer, 0);
      if (n <= 0 || !SendAll(fds[1 - i].fd, std::string_view(buffer, static_cast<std::size_t>(n))))
        return;
    }
  }
}

}  // namespace

// Lives on the heap so that its address stays fixed, since the threads hold references to it.
// `upstream`, `listener` and `port` are set before the acceptor starts and are just read
// afterwards.
struct ConnectProxy::State {
  std::string upstream;
  Socket listener;
  int port = 0;
  std::atomic<bool> stopping{false};
  std::thread acceptor;
  mutable std::mutex mutex;
  std::vector<Tunnel> tunnels;
  std::vector<std::thread> connections;

  // Called before the upstream is dialled and before the client hears of success. A target is
  // therefore listed even when the upstream cannot be reached, and a test whose tunnel is up will
  // find it in tunnels().
  void Record(Tunnel tunnel) {
    std::lock_guard lock(mutex);
    tunnels.push_back(std::move(tunnel));
  }

  void ServeSocks5(Socket client) {
    Tunnel tunnel;
    tunnel.target = Socks5Target(client.fd());
    if (tunnel.target.empty()) return;
    Record(tunnel);
    Socket upstream = Dial(this->upstream);
    // Succeeded (or a general failure), bound to an address nobody needs to know.
    std::string reply("\x05\x00\x00\x01\x00\x00\x00\x00\x00\x00", 10);
    if (upstream.fd() < 0) reply[1] = 1;
    // A failure reply is still sent before the connection closes, so the client sees a refusal and
    // not just a lost connection.
    if (!SendAll(client.fd(), reply) || upstream.fd() < 0) return;
    Relay(client.fd(), upstream.fd());
  }

  void Serve(Socket client) {
    char version = 0;
    // MSG_PEEK leaves the byte in the queue, so both protocols are read from their first byte.
    if (recv(client.fd(), &version, 1, MSG_PEEK) == 1 && version == 5)
      return ServeSocks5(std::move(client));
    std::string head;
    char c = 0;
    // Reads one byte at a time so as not to take anything beyond the blank line: those bytes
    // belong to the tunnel, and Relay reads them from the socket.
    while (head.size() < 16384 && !head.ends_with("\r\n\r\n")) {
      if (recv(client.fd(), &c, 1, 0) != 1) return;
      head += c;
    }
    std::string_view first(head);
    first = first.substr(0, first.find("\r\n"));
    if (!first.starts_with("CONNECT ")) {
      SendAll(client.fd(), "HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\n\r\n");
      return;
    }
    Tunnel tunnel;
    // In "CONNECT example.test:443 HTTP/1.1" the target starts at 8 and the next space is at 24,
    // so 16 characters are taken. Without a second space the rest of the line is taken.
    tunnel.target = std::string(first.substr(8, first.find(' ', 8) - 8));
    std::string lower = platform::text::ToLower(head);
    if (std::size_t at = lower.find("\r\nproxy-authorization:"); at != std::string::npos) {
      // 22 is the length of the search text, its leading line break included. The position comes
      // from the lowered copy but is used on `head`, so ToLower must keep the length unchanged.
      std::size_t start = at + 22;
      tunnel.proxy_authorization = std::string(platform::text::TrimSpace(
          std::string_view(head).substr(start, head.find("\r\n", start) - start)));
    }
    Record(tunnel);
    Socket upstream = Dial(this->upstream);
    if (upstream.fd() < 0) {
      SendAll(client.fd(), "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
      return;
    }
    if (!SendAll(client.fd(), "HTTP/1.1 200 Connection established\r\n\r\n")) return;
    Relay(client.fd(), upstream.fd());
  }
};

platform::Result<std::unique_ptr<ConnectProxy>> ConnectProxy::Start(std::string upstream) {
  std::unique_ptr<ConnectProxy> proxy(new ConnectProxy());
  proxy->state_ = std::make_unique<State>();
  State& state = *proxy->state_;
  state.upstream = std::move(upstream);
  state.listener = Socket(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The port in `address` is 0, so the system picks a free one, and getsockname writes it back for
  // url() and socks_address().
  if (state.listener.fd() < 0 ||
      bind(state.listener.fd(), reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      listen(state.listener.fd(), 16) != 0 ||
      getsockname(state.listener.fd(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return platform::Fail(fmt::format("cannot start the test proxy: {}", std::strerror(errno)));
  }
  state.port = ntohs(address.sin_port);
  state.acceptor = std::thread([&state] {
    while (!state.stopping) {
      pollfd fd{state.listener.fd(), POLLIN, 0};
      // The 50 ms limit brings the loop back to check `stopping`, which bounds how long the
      // destructor waits for this thread.
      if (poll(&fd, 1, 50) <= 0) continue;
      int client = accept4(state.listener.fd(), nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      std::lock_guard lock(state.mutex);
      // The new thread wraps the descriptor in a Socket, which closes it once serving ends.
      state.connections.emplace_back([&state, client] { state.Serve(Socket(client)); });
    }
  });
  return proxy;
}

ConnectProxy::~ConnectProxy() {
  if (!state_) return;
  // Once the acceptor is joined nothing adds to `connections`, so the list is walked without the
  // mutex. Holding it while joining could deadlock with a connection waiting in Record.
  state_->stopping = true;
  if (state_->acceptor.joinable()) state_->acceptor.join();
  // Tunnels end when the client closes them; the relay's poll limit bounds the wait otherwise.
  for (std::thread& connection : state_->connections) {
    if (connection.joinable()) connection.join();
  }
}

std::string ConnectProxy::url() const { return fmt::format("http://127.0.0.1:{}", state_->port); }

std::string ConnectProxy::socks_address() const {
  return fmt::format("127.0.0.1:{}", state_->port);
}

// Returns a copy taken under the lock, because connection threads may still be adding tunnels.
std::vector<Tunnel> ConnectProxy::tunnels() const {
  std::lock_guard lock(state_->mutex);
  return state_->tunnels;
}

}  // namespace tests::support
