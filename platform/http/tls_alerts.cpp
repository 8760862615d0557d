#include "platform/http/tls_alerts.h"

#include <openssl/ssl.h>

#include "platform/http/curl_api.h"

namespace platform::http::detail {
namespace {

struct OpenSslApi {
  decltype(&::CRYPTO_get_ex_new_index) get_ex_new_index;
  decltype(&::SSL_CTX_set_ex_data) ctx_set_ex_data;
  decltype(&::SSL_CTX_get_ex_data) ctx_get_ex_data;
  decltype(&::SSL_CTX_set_info_callback) ctx_set_info_callback;
  decltype(&::SSL_get_SSL_CTX) get_ssl_ctx;
  decltype(&::SSL_alert_desc_string_long) alert_desc_string_long;
  decltype(&::SSL_CTX_set_msg_callback) ctx_set_msg_callback;
  int index = -1;
};

#ifdef SECRET_CURL_DLOPEN
template <typename F>
bool Bind(F& slot, const char* name) {
  slot = reinterpret_cast<F>(CurlLibrarySymbol(name));
  return slot != nullptr;
}

// From the OpenSSL that libcurl loaded; none when libcurl was built with another TLS library.
const OpenSslApi* Load() {
  static OpenSslApi api;
  bool ok = Bind(api.get_ex_new_index, "CRYPTO_get_ex_new_index") && Bind(api.ctx_set_ex_data, "SSL_CTX_set_ex_data") &&
            Bind(api.ctx_get_ex_data, "SSL_CTX_get_ex_data") &&
            Bind(api.ctx_set_info_callback, "SSL_CTX_set_info_callback") &&
            Bind(api.get_ssl_ctx, "SSL_get_SSL_CTX") && Bind(api.alert_desc_string_long, "SSL_alert_desc_string_long") &&
            Bind(api.ctx_set_msg_callback, "SSL_CTX_set_msg_callback");
  if (!ok) return nullptr;
  api.index = api.get_ex_new_index(CRYPTO_EX_INDEX_SSL_CTX, 0, nullptr, nullptr, nullptr, nullptr);
  return api.index < 0 ? nullptr : &api;
}
#else
const OpenSslApi* Load() {
  static OpenSslApi api{&CRYPTO_get_ex_new_index,   &SSL_CTX_set_ex_data, &SSL_CTX_get_ex_data,
                        &SSL_CTX_set_info_callback, &SSL_get_SSL_CTX,     &SSL_alert_desc_string_long,
                        &SSL_CTX_set_msg_callback};
  api.index = api.get_ex_new_index(CRYPTO_EX_INDEX_SSL_CTX, 0, nullptr, nullptr, nullptr, nullptr);
  return api.index < 0 ? nullptr : &api;
}
#endif

const OpenSslApi* OpenSsl() {
  static const OpenSslApi* api = Load();
  return api;
}

TlsObservations* Observations(const SSL* ssl) {
  const OpenSslApi* api = OpenSsl();
  return static_cast<TlsObservations*>(api->ctx_get_ex_data(api->get_ssl_ctx(ssl), api->index));
}

void OnInfo(const SSL* ssl, int where, int value) {
  if ((where & SSL_CB_READ_ALERT) != SSL_CB_READ_ALERT || (value >> 8) != SSL3_AL_FATAL) return;
  TlsObservations* seen = Observations(ssl);
  if (seen != nullptr && seen->alert.empty()) seen->alert = OpenSsl()->alert_desc_string_long(value);
}

// Sees each handshake message as it is read (TLS 1.3's encrypted ones decrypted): the server's
// hello tells its protocol version, and a certificate request that a client certificate is wanted.
void OnMessage(int write, int, int content_type, const void* data, std::size_t length, SSL* ssl, void*) {
  if (write != 0 || content_type != SSL3_RT_HANDSHAKE || length < 1) return;
  TlsObservations* seen = Observations(ssl);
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

bool CanWatchTlsAlerts() { return OpenSsl() != nullptr; }

void WatchTlsAlerts(void* tls_context, TlsObservations* seen) {
  const OpenSslApi* api = OpenSsl();
  if (api == nullptr) return;
  auto* context = static_cast<SSL_CTX*>(tls_context);
  api->ctx_set_ex_data(context, api->index, seen);
  api->ctx_set_info_callback(context, &OnInfo);
  api->ctx_set_msg_callback(context, &OnMessage);
}

}  // namespace platform::http::detail
