// A TLS server that misbehaves on purpose, for the time limits of the client: it stalls in the
// handshake, never answers, or sends its answer a byte at a time. HTTPS on 127.0.0.1 (a free
// port); each connection is served on its own thread until the server is destroyed.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "platform/errors/errors.h"

namespace tests::support {

enum class Misbehaviour {
  // Accepts the connection and never takes part in the TLS handshake.
  StallHandshake,
  // Completes the handshake, reads the request and sends nothing.
  NeverAnswer,
  // Sends the status line, then one byte of a header field every `interval`, forever.
  TrickleHead,
  // Sends a whole head, then `body` one byte every `interval`.
  TrickleBody,
  // Sends a head whose one header field is `header_bytes` long, then a short body.
  HugeHeader,
  // Sends `answer` as it is, the head included, and closes the connection.
  Verbatim,
};

struct RawTLSServerOptions {
  // The server's certificate and key (PEM files).
  std::string cert_file;
  std::string key_file;
  Misbehaviour misbehaviour = Misbehaviour::NeverAnswer;
  std::chrono::milliseconds interval{100};
  std::size_t header_bytes = 1 << 20;
  std::string body = std::string(100'000, ' ');
  std::string answer;
  // The newest protocol version the server speaks (an OpenSSL version number such as 0x0302 for
  // TLS 1.1); 0 for OpenSSL's default. An older version lowers the security level so it can run.
  int max_version = 0;
};

class RawTLSServer {
 public:
  static platform::Result<std::unique_ptr<RawTLSServer>> Start(RawTLSServerOptions options);
  ~RawTLSServer();
  RawTLSServer(const RawTLSServer&) = delete;
  RawTLSServer& operator=(const RawTLSServer&) = delete;

  // "https://127.0.0.1:<port>"
  std::string url() const;
  // How many connections were accepted so far.
  int connections() const;
  // How many requests arrived (a whole head, after a completed handshake).
  int requests() const;

  struct State;

 private:
  RawTLSServer() = default;
  std::unique_ptr<State> state_;
};

}  // namespace tests::support
