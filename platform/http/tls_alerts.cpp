#include "platform/http/tls_alerts.h"

#include <openssl/ssl.h>

namespace platform::http::internal {
namespace {

// The slot of a TLS context that points at its observations; made once per process. Negative when
// OpenSSL could not make one, and then nothing is watched.
int ObservationsIndex() {
  static const int index =
      CRYPTO_get_ex_new_index(CRYPTO_EX_INDEX_SSL_CTX, 0, nullptr, nullptr, nullptr, nullptr);
  return index;
}

TLSObservations* Observations(const SSL* ssl) {
  return static_cast<TLSObservations*>(
      SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), ObservationsIndex()));
}

void OnInfo(const SSL* ssl, int where, int value) {
  if ((where & SSL_CB_READ_ALERT) != SSL_CB_READ_ALERT || (value >> 8) != SSL3_AL_FATAL) return;
  TLSObservations* seen = Observations(ssl);
  if (seen != nullptr && seen->alert.empty()) seen->alert = SSL_alert_desc_string_long(value);
}

// Sees each handshake message as it is read (TLS 1.3's encrypted ones decrypted): the server's
// hello tells its protocol version, and a certificate request that a client certificate is wanted.
void OnMessage(int write, int, int content_type, const void* data, std::size_t length, SSL* ssl,
               void*) {
  if (write != 0 || content_type != SSL3_RT_HANDSHAKE || length < 1) return;
  TLSObservations* seen = Observations(ssl);
  if (seen == nullptr) return;
  const auto* bytes = static_cast<const unsigned char*>(data);
  if (bytes[0] == SSL3_MT_SERVER_HELLO && length >= 6 && seen->server_hello_version == 0) {
    seen->server_hello_version = (bytes[4] << 8) | bytes[5];
  } else if (bytes[0] == SSL3_MT_CERTIFICATE_REQUEST) {
    seen->certificate_requested = true;
  }
}

}  // namespace

std::string OutdatedProtocolName(int hello_version) {
  switch (hello_version) {
    case SSL3_VERSION: return "SSL 3.0";
    case TLS1_VERSION: return "TLS 1.0";
    case TLS1_1_VERSION: return "TLS 1.1";
    default: return {};
  }
}

bool CanWatchTLSAlerts() { return ObservationsIndex() >= 0; }

void WatchTLSAlerts(void* tls_context, TLSObservations* seen) {
  if (!CanWatchTLSAlerts()) return;
  auto* context = static_cast<SSL_CTX*>(tls_context);
  SSL_CTX_set_ex_data(context, ObservationsIndex(), seen);
  SSL_CTX_set_info_callback(context, &OnInfo);
  SSL_CTX_set_msg_callback(context, &OnMessage);
}

}  // namespace platform::http::internal
