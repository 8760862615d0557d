// Which alert a server sent when it refused the TLS handshake (a rejected client certificate,
// say), so that the error can name it. Works with libcurl's OpenSSL build; elsewhere there is no
// hook and errors carry libcurl's own text only.
#pragma once

#include <string>

namespace platform::http::detail {

// What the handshake showed about the server's refusal.
struct TlsObservations {
  // The first fatal alert received.
  std::string alert;
  // The server asked for a client certificate and there was none to give.
  bool certificate_requested = false;
};

// Whether a hook can be installed on the TLS contexts libcurl hands over.
bool CanWatchTlsAlerts();

// Installs the hook on a TLS context (the one libcurl passes to its SSL context callback); what
// it sees is written to *seen.
void WatchTlsAlerts(void* tls_context, TlsObservations* seen);

}  // namespace platform::http::detail
