#include "platform/http/key_pair.h"

#include <memory>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

namespace platform::http {

Result<void> CheckKeyPair(const std::string& cert_pem, const std::string& key_pem) {
  // Failures here must not leave errors queued for libcurl's next look at the queue.
  struct ClearErrors {
    ~ClearErrors() { ERR_clear_error(); }
  } clear;
  auto bio = [](const std::string& text) {
    return std::unique_ptr<BIO, decltype(&BIO_free)>(
        BIO_new_mem_buf(text.data(), static_cast<int>(text.size())), &BIO_free);
  };
  auto cert_bio = bio(cert_pem);
  auto key_bio = bio(key_pem);
  if (!cert_bio || !key_bio) return Fail("out of memory");
  std::unique_ptr<X509, decltype(&X509_free)> cert(
      PEM_read_bio_X509(cert_bio.get(), nullptr, nullptr, nullptr), &X509_free);
  // What cannot be read here is left to the handshake, which names what is wrong with it.
  if (!cert) return {};
  // A key that needs a passphrase is never asked for one: the empty passphrase just fails.
  char empty[] = "";
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      PEM_read_bio_PrivateKey(key_bio.get(), nullptr, nullptr, empty), &EVP_PKEY_free);
  if (!key) return {};
  if (X509_check_private_key(cert.get(), key.get()) != 1)
    return Fail("the client key does not match the client certificate");
  return {};
}

}  // namespace platform::http
