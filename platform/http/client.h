// An HTTP client: TLS settings, credentials, proxy and time limits, and one request at a time.
#pragma once

#include <chrono>
#include <string>

#include "platform/errors/errors.h"
#include "platform/http/request.h"
#include "platform/http/response.h"

namespace platform::http {

struct TLSConfig {
  // Certificate authorities that the server's chain must lead to, as a PEM file or PEM text (the
  // text wins when both are set). Neither: the system's authorities.
  std::string ca_file;
  std::string ca_data;
  // Turns off verification of the server's certificate and name.
  bool insecure = false;
  // The name the server's certificate must carry (and the SNI name sent), when it differs from
  // the URL's host.
  std::string server_name;
  // The client certificate and its key, each as a PEM file or PEM text (text wins).
  std::string cert_file;
  std::string cert_data;
  std::string key_file;
  std::string key_data;
};

struct ClientConfig {
  TLSConfig tls;
  // Sent as "Authorization: Bearer <token>" unless the request has an Authorization field.
  std::string bearer_token;
  // Basic authentication, when the user name is set.
  std::string username;
  std::string password;
  // Proxy for every request, whatever the environment says; empty: the proxy environment
  // variables decide, as proxy.h tells.
  std::string proxy_url;
  // Sent with every request, unless the request sets a field of the same name itself.
  Headers headers;
  // Time allowed for name resolution, connecting and the TLS handshake.
  std::chrono::milliseconds connect_timeout{30'000};
  // A transfer that makes no progress for this long while we wait on it is aborted.
  std::chrono::milliseconds stall_timeout{60'000};
  // Time allowed for a whole transfer; zero means no limit.
  std::chrono::milliseconds total_timeout{0};
};

class Client {
 public:
  // Checks the configuration: certificate and key come together, PEM texts hold PEM blocks, one
  // kind of credential at most, a proxy URL that parses.
  static Result<Client> New(ClientConfig config);

  // Sends the request and returns once the status line and header fields have arrived; the body
  // is read from the response afterwards. Any answer is a success, whatever its status. An error
  // means no answer arrived (refused, unresolved, TLS failure, time limit, bad request).
  Result<Response> Do(const Request& request) const;

  const ClientConfig& config() const { return config_; }

 private:
  explicit Client(ClientConfig config) : config_(std::move(config)) {}
  ClientConfig config_;
};

}  // namespace platform::http
