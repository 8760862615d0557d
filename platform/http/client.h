// An HTTP client: TLS settings, credentials, proxy and time limits, and one request at a time.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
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

// The most bytes the status line and header fields of an answer may take together.
inline constexpr std::size_t MaxHeadBytes = 100 * 1024;

// The limits of every wait on the network.
struct TransferLimits {
  // Time allowed for name resolution, connecting and the TLS handshake.
  std::chrono::milliseconds connect_timeout{30'000};
  // Once connected, a transfer that moves fewer than `min_rate` bytes a second on average over
  // `rate_window` of waiting is aborted. Only time spent waiting on the transfer counts, and the
  // window has no end otherwise: a slow answer that keeps moving is never cut off.
  std::size_t min_rate = 1024;
  std::chrono::milliseconds rate_window{60'000};
  // Time allowed for a whole transfer; zero means no limit.
  std::chrono::milliseconds total_timeout{0};

  // The same limits with connecting, each rate window and the whole transfer held to `bound`.
  TransferLimits BoundedBy(std::chrono::milliseconds bound) const {
    TransferLimits bounded = *this;
    bounded.connect_timeout = std::min(connect_timeout, bound);
    bounded.rate_window = std::min(rate_window, bound);
    bounded.total_timeout = total_timeout.count() > 0 ? std::min(total_timeout, bound) : bound;
    return bounded;
  }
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
  TransferLimits limits;
};

class Client {
 public:
  // Checks the configuration: certificate and key come together, PEM texts hold PEM blocks, one
  // kind of credential at most, a proxy URL that parses.
  static Result<Client> New(ClientConfig config);

  // Sends the request and returns once the status line and header fields have arrived; the body
  // is read from the response afterwards. Any answer is a success, whatever its status. An error
  // means no answer arrived (refused, unresolved, TLS failure, time limit, bad request). The time
  // limits name themselves: "timed out: connection and TLS handshake not completed within 30s"
  // ("no connection within 30s" without TLS), "timed out: less than 1024 bytes/s over 60s" (also
  // from reading the body) and "timed out: not completed within 3s". An answer whose head passes
  // MaxHeadBytes fails with "the answer's header is larger than 100 KiB".
  Result<Response> Do(const Request& request) const;

  const ClientConfig& config() const { return config_; }

 private:
  explicit Client(ClientConfig config) : config_(std::move(config)) {}
  ClientConfig config_;
};

}  // namespace platform::http
