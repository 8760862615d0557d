// Which alert a server sent when it refused the TLS handshake (a rejected client certificate,
// say), so that the error can name it. Watched through the OpenSSL that libcurl speaks TLS with.
#pragma once

#include <string>

namespace platform::http::internal {

// What the handshake showed about the server's refusal.
struct TLSObservations {
  // The first fatal alert received.
  std::string alert;
  // The server asked for a client certificate.
  bool certificate_requested = false;
  // The protocol version of the server's hello (0x0301 for TLS 1.0 ... 0x0303 for TLS 1.2 and
  // 1.3, whose hello names 1.2); 0 when no hello arrived.
  int server_hello_version = 0;
};

// "SSL 3.0", "TLS 1.0" or "TLS 1.1" for a server hello of that version; "" for any other.
std::string OutdatedProtocolName(int hello_version);

// Whether a hook can be installed on the TLS contexts libcurl hands over (OpenSSL gave us a slot
// for it).
bool CanWatchTLSAlerts();

// Installs the hook on a TLS context (the one libcurl passes to its SSL context callback); what
// it sees is written to *seen.
void WatchTLSAlerts(void* tls_context, TLSObservations* seen);

}  // namespace platform::http::internal
