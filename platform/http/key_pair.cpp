#include "platform/http/key_pair.h"

#include <memory>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include "platform/http/curl_api.h"

namespace platform::http {
namespace {

struct OpenSslApi {
  decltype(&::BIO_new_mem_buf) bio_new_mem_buf;
  decltype(&::BIO_free) bio_free;
  decltype(&::PEM_read_bio_X509) read_x509;
  decltype(&::PEM_read_bio_PrivateKey) read_private_key;
  decltype(&::X509_check_private_key) check_private_key;
  decltype(&::X509_free) x509_free;
  decltype(&::EVP_PKEY_free) pkey_free;
  decltype(&::ERR_clear_error) clear_error;
};

#ifdef SECRET_CURL_DLOPEN
template <typename F>
bool Bind(F& slot, const char* name) {
  slot = reinterpret_cast<F>(detail::CurlLibrarySymbol(name));
  return slot != nullptr;
}

// From the OpenSSL that libcurl loaded; none when libcurl was built with another TLS library.
const OpenSslApi* Load() {
  static OpenSslApi api;
  bool ok = Bind(api.bio_new_mem_buf, "BIO_new_mem_buf") && Bind(api.bio_free, "BIO_free") &&
            Bind(api.read_x509, "PEM_read_bio_X509") && Bind(api.read_private_key, "PEM_read_bio_PrivateKey") &&
            Bind(api.check_private_key, "X509_check_private_key") && Bind(api.x509_free, "X509_free") &&
            Bind(api.pkey_free, "EVP_PKEY_free") && Bind(api.clear_error, "ERR_clear_error");
  return ok ? &api : nullptr;
}
#else
const OpenSslApi* Load() {
  static const OpenSslApi api{&BIO_new_mem_buf,        &BIO_free,  &PEM_read_bio_X509, &PEM_read_bio_PrivateKey,
                              &X509_check_private_key, &X509_free, &EVP_PKEY_free, &ERR_clear_error};
  return &api;
}
#endif

const OpenSslApi* OpenSsl() {
  static const OpenSslApi* api = Load();
  return api;
}

}  // namespace

Result<void> CheckKeyPair(const std::string& cert_pem, const std::string& key_pem) {
  const OpenSslApi* api = OpenSsl();
  if (api == nullptr) return {};
  // Failures here must not leave errors queued for libcurl's next look at the queue.
  struct ClearErrors {
    const OpenSslApi* api;
    ~ClearErrors() { api->clear_error(); }
  } clear{api};
  auto bio = [api](const std::string& text) {
    return std::unique_ptr<BIO, decltype(api->bio_free)>(api->bio_new_mem_buf(text.data(), static_cast<int>(text.size())),
                                                         api->bio_free);
  };
  auto cert_bio = bio(cert_pem);
  auto key_bio = bio(key_pem);
  if (!cert_bio || !key_bio) return Fail("out of memory");
  std::unique_ptr<X509, decltype(api->x509_free)> cert(api->read_x509(cert_bio.get(), nullptr, nullptr, nullptr),
                                                       api->x509_free);
  // What cannot be read here is left to the handshake, which names what is wrong with it.
  if (!cert) return {};
  // A key that needs a passphrase is never asked for one: the empty passphrase just fails.
  char empty[] = "";
  std::unique_ptr<EVP_PKEY, decltype(api->pkey_free)> key(
      api->read_private_key(key_bio.get(), nullptr, nullptr, empty), api->pkey_free);
  if (!key) return {};
  if (api->check_private_key(cert.get(), key.get()) != 1) return Fail("the client key does not match the client certificate");
  return {};
}

}  // namespace platform::http
