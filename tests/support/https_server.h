// An HTTPS server on 127.0.0.1 for the services the tests, the development tool and the
// benchmarks run: TLS from PEM files (client certificates asked for when an authority is given),
// every method handed to one handler on the server's own threads, stopped and joined by the
// destructor.
#pragma once

#include <httplib.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/errors/errors.h"
#include "tests/support/store.h"

namespace tests::support {

struct HTTPSServerOptions {
  // The server's certificate and key (PEM files).
  std::string cert_file;
  std::string key_file;
  // When set, a client certificate is asked for and must be issued by this authority (PEM file);
  // a certificate from another authority fails the handshake.
  std::string client_ca_file;
  // With client_ca_file: a handshake without a client certificate fails.
  bool require_client_certificate = false;
  // 0: any free port.
  int port = 0;
};

// Whether a request carries a credential the service takes: with client_ca_file set, a client
// certificate the handshake verified; with a token set, "Authorization: Bearer <token>" (compared
// in constant time). A service with neither decides for itself what that means.
bool HasCredential(const httplib::Request& request, const std::string& client_ca_file,
                   const std::string& token);

// Writes a store's answer into the response.
void SendAnswer(httplib::Response& response, StoreAnswer answer);

using HTTPSHandler = std::function<void(const httplib::Request&, httplib::Response&)>;
// Called once a request is answered, with the answer as sent.
using HTTPSLogger = std::function<void(const httplib::Request&, const httplib::Response&)>;

class HTTPSServer {
 public:
  // Returns once the server takes connections. Errors:
  //   "cannot use the certificate <cert> with the key <key>[ and the client authority <ca>]"
  //   "cannot listen on 127.0.0.1" (any port) / "cannot listen on 127.0.0.1:<port> (in use?)"
  static platform::Result<std::unique_ptr<HTTPSServer>> Start(HTTPSServerOptions options,
                                                              HTTPSHandler handler,
                                                              HTTPSLogger logger = {});
  // Stops listening and waits for the requests in flight.
  ~HTTPSServer();
  HTTPSServer(const HTTPSServer&) = delete;
  HTTPSServer& operator=(const HTTPSServer&) = delete;

  int port() const;
  // "https://127.0.0.1:<port>"
  std::string url() const;

  struct State;

 private:
  HTTPSServer() = default;
  std::unique_ptr<State> state_;
};

}  // namespace tests::support
