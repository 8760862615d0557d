// Which alert a server sent when it refused the TLS handshake (a rejected client certificate,
// say), so that the error can name it. Works with libcurl's OpenSSL build; elsewhere there is no
// hook and errors carry libcurl's own text only.
#pragma once

#include <string>

namespace platform::http::detail {

// Whether a hook can be installed on the TLS contexts libcurl hands over.
bool CanWatchTlsAlerts();

// Installs the hook on a TLS context (the one libcurl passes to its SSL context callback): the
// first fatal alert received is written to *alert.
void WatchTlsAlerts(void* tls_context, std::string* alert);

}  // namespace platform::http::detail
