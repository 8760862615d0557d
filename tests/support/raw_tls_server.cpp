/*
 * Accepts TLS connections on a loopback port and mishandles each in the one way the options
 * choose. Start prepares the TLS context and the listener and launches the acceptor; Accept
 * registers each socket and gives it a worker, which runs Serve: handshake, one request head, then
 * the misbehaviour. Pauses go through Sleep, which the destructor interrupts, so long stalls end
 * early. Workers shut their sockets down but leave the closing to the destructor, after the
 * threads are joined.
 */
#include "tests/support/raw_tls_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <condition_variable>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

namespace tests::support {

// `mutex` guards `stop` and `sockets`. The options and the context are set up before the acceptor
// starts and stay in place until the threads are joined.
struct RawTLSServer::State {
  RawTLSServerOptions options;
  SSL_CTX* context = nullptr;
  int listener = -1;
  int port = 0;
  std::atomic<int> connections{0};
  std::atomic<int> requests{0};
  std::mutex mutex;
  std::condition_variable stopping;
  bool stop = false;
  std::vector<int> sockets;  // open connections, shut down on stop to wake their threads
  std::thread acceptor;
  std::vector<std::thread> workers;

  // Waits up to `duration`; false once the server stops.
  bool Sleep(std::chrono::milliseconds duration) {
    std::unique_lock lock(mutex);
    // The predicate is also checked before waiting, so a call made after the stop returns false at
    // once.
    return !stopping.wait_for(lock, duration, [this] { return stop; });
  }

  void Serve(int socket) {
    SSL* ssl = nullptr;
    // The socket is shut down but not closed, because its number stays in `sockets`. If it were
    // closed here, the system could reuse the number and the destructor would act on an unrelated
    // descriptor.
    auto finish = [&] {
      if (ssl != nullptr) SSL_free(ssl);
      ::shutdown(socket, SHUT_RDWR);
    };
    // Comes before SSL_accept, so the client's first handshake message gets no reply until the
    // server stops.
    if (options.misbehaviour == Misbehaviour::StallHandshake) {
      while (Sleep(std::chrono::milliseconds(1000))) {
      }
      return finish();
    }
    ssl = SSL_new(context);
    SSL_set_fd(ssl, socket);
    if (SSL_accept(ssl) != 1) return finish();
    std::string request;
    char buffer[4096];
    // The head may arrive split at any point, even inside the blank line, so the whole text so far
    // is searched after each read.
    while (request.find("\r\n\r\n") == std::string::npos) {
      int n = SSL_read(ssl, buffer, sizeof buffer);
      if (n <= 0) return finish();
      request.append(buffer, static_cast<std::size_t>(n));
    }
    ++requests;
    auto send = [&](std::string_view bytes) {
      return SSL_write(ssl, bytes.data(), static_cast<int>(bytes.size())) ==
             static_cast<int>(bytes.size());
    };
    // Each byte is a write of its own, so the client keeps seeing progress while the answer as a
    // whole drags on. With the default body and interval, 100'000 bytes at 100 ms each would take
    // 10'000 seconds. A stop or a failed write ends it early.
    auto trickle = [&](std::string_view bytes) {
      for (char c : bytes) {
        if (!Sleep(options.interval) || !send(std::string_view(&c, 1))) return;
      }
      // Leaves the rest to the client, as a server that sent all it had.
      Sleep(std::chrono::milliseconds(5000));
    };
    switch (options.misbehaviour) {
      // This case has returned before the handshake; it is listed so that the switch covers each
      // enumerator.
      case Misbehaviour::StallHandshake:
      case Misbehaviour::NeverAnswer:
        while (Sleep(std::chrono::milliseconds(1000))) {
        }
        break;
      case Misbehaviour::TrickleHead:
        // No line break follows the filler, so the head is never completed.
        if (send("HTTP/1.1 200 OK\r\nX-Slow: ")) trickle(std::string(1'000'000, 'a'));
        break;
      case Misbehaviour::TrickleBody:
        if (send("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                 std::to_string(options.body.size()) + "\r\n\r\n")) {
          trickle(options.body);
        }
        break;
      case Misbehaviour::HugeHeader:
        send("HTTP/1.1 200 OK\r\nX-Huge: " + std::string(options.header_bytes, 'h') +
             "\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}");
        // Keeps the connection open for up to five seconds, so that the client's reaction to the
        // header is not cut short by an early close.
        Sleep(std::chrono::milliseconds(5000));
        break;
      case Misbehaviour::Verbatim: send(options.answer); break;
    }
    finish();
  }

  void Accept() {
    for (;;) {
      int socket = ::accept(listener, nullptr, nullptr);
      // The destructor's shutdown of the listener makes accept fail, which is how this loop ends
      // when no client connects.
      if (socket < 0) return;
      // Checking `stop` and registering the socket under one lock leaves no gap: either the
      // destructor finds the socket in the list and shuts it down, or the stop is seen here and
      // the socket is closed.
      std::lock_guard lock(mutex);
      if (stop) {
        ::close(socket);
        return;
      }
      ++connections;
      sockets.push_back(socket);
      workers.emplace_back([this, socket] { Serve(socket); });
    }
  }
};

// An early return destroys a half-built server, so the destructor must cope with a null context, a
// listener of -1 and no acceptor. Ignoring SIGPIPE affects the whole process and is not undone.
platform::Result<std::unique_ptr<RawTLSServer>> RawTLSServer::Start(RawTLSServerOptions options) {
  // A client that gives up leaves our writes to a closed connection.
  std::signal(SIGPIPE, SIG_IGN);
  std::unique_ptr<RawTLSServer> server(new RawTLSServer());
  server->state_ = std::make_unique<State>();
  State& state = *server->state_;
  state.options = std::move(options);
  state.context = SSL_CTX_new(TLS_server_method());
  if (state.context == nullptr ||
      SSL_CTX_use_certificate_chain_file(state.context, state.options.cert_file.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(state.context, state.options.key_file.c_str(),
                                  SSL_FILETYPE_PEM) != 1) {
    return platform::Fail("raw TLS server: cannot load the certificate and key");
  }
  if (state.options.max_version != 0) {
    if (state.options.max_version < TLS1_2_VERSION) SSL_CTX_set_security_level(state.context, 0);
    // The minimum is lowered as well, since OpenSSL's configured default may lie above the wanted
    // maximum. A max_version of 0x0302 thus allows TLS 1.0 and 1.1.
    if (SSL_CTX_set_max_proto_version(state.context, state.options.max_version) != 1 ||
        SSL_CTX_set_min_proto_version(state.context, TLS1_VERSION) != 1 ||
        SSL_CTX_set_cipher_list(state.context, "DEFAULT:@SECLEVEL=0") != 1) {
      return platform::Fail("raw TLS server: cannot limit the protocol version");
    }
  }
  state.listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (state.listener < 0 ||
      ::bind(state.listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::listen(state.listener, 16) != 0 ||
      ::getsockname(state.listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return platform::Fail("raw TLS server: cannot listen on 127.0.0.1");
  }
  state.port = ntohs(address.sin_port);
  state.acceptor = std::thread([&state] { state.Accept(); });
  return server;
}

RawTLSServer::~RawTLSServer() {
  if (!state_) return;
  State& state = *state_;
  {
    std::lock_guard lock(state.mutex);
    state.stop = true;
    // Wakes workers blocked in a TLS read or handshake, which the condition variable cannot reach.
    for (int socket : state.sockets) ::shutdown(socket, SHUT_RDWR);
  }
  state.stopping.notify_all();
  if (state.listener >= 0) ::shutdown(state.listener, SHUT_RDWR);
  // The acceptor goes first because it adds to `workers` and `sockets`; after that both lists are
  // final and need no lock. Descriptors and context are released last, when no worker can still
  // use them.
  if (state.acceptor.joinable()) state.acceptor.join();
  for (std::thread& worker : state.workers) worker.join();
  for (int socket : state.sockets) ::close(socket);
  if (state.listener >= 0) ::close(state.listener);
  if (state.context != nullptr) SSL_CTX_free(state.context);
}

std::string RawTLSServer::url() const {
  return "https://127.0.0.1:" + std::to_string(state_->port);
}

int RawTLSServer::connections() const { return state_->connections.load(); }

int RawTLSServer::requests() const { return state_->requests.load(); }

}  // namespace tests::support
