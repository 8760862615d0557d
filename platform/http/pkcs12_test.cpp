#include "platform/http/pkcs12.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

#include <gtest/gtest.h>

#include <memory>

#include "platform/http/der.h"
#include "platform/text/base64.h"

namespace platform::http {
namespace {

template <auto free_fn>
struct Free {
  template <class T>
  void operator()(T* p) const { free_fn(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Free<EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, Free<X509_free>>;
using BioPtr = std::unique_ptr<BIO, Free<BIO_free>>;

// The same primitives from OpenSSL, so the archive can be checked by an independent reader.
Pkcs12Crypto OpenSslCrypto() {
  Pkcs12Crypto crypto;
  crypto.random = [](std::size_t count) -> Result<std::string> {
    std::string out(count, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(count)) != 1) return Fail("rand");
    return out;
  };
  crypto.sha1 = [](std::string_view data, int rounds) -> Result<std::string> {
    std::string digest(data);
    for (int i = 0; i < rounds; ++i) {
      unsigned char out[EVP_MAX_MD_SIZE];
      unsigned size = 0;
      EVP_Digest(digest.data(), digest.size(), out, &size, EVP_sha1(), nullptr);
      digest.assign(reinterpret_cast<char*>(out), size);
    }
    return digest;
  };
  crypto.hmac_sha1 = [](std::string_view key, std::string_view data) -> Result<std::string> {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned size = 0;
    HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
         data.size(), out, &size);
    return std::string(reinterpret_cast<char*>(out), size);
  };
  crypto.des3_cbc = [](std::string_view key, std::string_view iv, std::string_view data) -> Result<std::string> {
    std::unique_ptr<EVP_CIPHER_CTX, Free<EVP_CIPHER_CTX_free>> context(EVP_CIPHER_CTX_new());
    std::string out(data.size() + 16, '\0');
    int first = 0;
    int last = 0;
    auto* bytes = reinterpret_cast<unsigned char*>(out.data());
    if (EVP_EncryptInit_ex(context.get(), EVP_des_ede3_cbc(), nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                           reinterpret_cast<const unsigned char*>(iv.data())) != 1 ||
        EVP_EncryptUpdate(context.get(), bytes, &first, reinterpret_cast<const unsigned char*>(data.data()),
                          static_cast<int>(data.size())) != 1 ||
        EVP_EncryptFinal_ex(context.get(), bytes + first, &last) != 1) {
      return Fail("3des");
    }
    out.resize(static_cast<std::size_t>(first + last));
    return out;
  };
  return crypto;
}

std::string Text(BIO* bio) {
  char* data = nullptr;
  long size = BIO_get_mem_data(bio, &data);
  return std::string(data, static_cast<std::size_t>(size));
}

CertPtr SelfSigned(EVP_PKEY* key, const char* name) {
  CertPtr cert(X509_new());
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), 0);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 86400);
  X509_NAME_add_entry_by_txt(X509_get_subject_name(cert.get()), "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(name), -1, -1, 0);
  X509_set_issuer_name(cert.get(), X509_get_subject_name(cert.get()));
  X509_set_pubkey(cert.get(), key);
  X509_sign(cert.get(), key, EVP_sha256());
  return cert;
}

std::string CertPem(X509* cert) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  PEM_write_bio_X509(bio.get(), cert);
  return Text(bio.get());
}

enum class KeyForm { Pkcs8, Traditional, Pkcs8Encrypted, TraditionalEncrypted };

std::string KeyPem(EVP_PKEY* key, KeyForm form) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  char password[] = "password";
  switch (form) {
    case KeyForm::Pkcs8: PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr); break;
    case KeyForm::Traditional:
      PEM_write_bio_PrivateKey_traditional(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
      break;
    case KeyForm::Pkcs8Encrypted:
      PEM_write_bio_PKCS8PrivateKey(bio.get(), key, EVP_aes_256_cbc(), password, 8, nullptr, nullptr);
      break;
    case KeyForm::TraditionalEncrypted:
      PEM_write_bio_PrivateKey_traditional(bio.get(), key, EVP_aes_128_cbc(), reinterpret_cast<unsigned char*>(password),
                                           8, nullptr, nullptr);
      break;
  }
  return Text(bio.get());
}

std::string Pem(std::string_view label, std::string_view der) {
  return "-----BEGIN " + std::string(label) + "-----\n" + text::EncodeBase64(der) + "\n-----END " + std::string(label) +
         "-----\n";
}

struct Identity {
  KeyPtr key;
  CertPtr cert;
};

Identity Make(bool rsa) {
  KeyPtr key(rsa ? EVP_RSA_gen(2048) : EVP_EC_gen("P-256"));
  CertPtr cert = SelfSigned(key.get(), rsa ? "rsa-client" : "ec-client");
  return {std::move(key), std::move(cert)};
}

// An independent reader must open the archive with its password, find the same certificate and
// key paired, and nothing else.
void ExpectOpens(const Pkcs12Archive& archive, const Identity& identity) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(archive.der.data());
  std::unique_ptr<PKCS12, Free<PKCS12_free>> p12(d2i_PKCS12(nullptr, &bytes, static_cast<long>(archive.der.size())));
  ASSERT_TRUE(p12);
  EXPECT_EQ(PKCS12_verify_mac(p12.get(), archive.password.c_str(), -1), 1);
  EVP_PKEY* key = nullptr;
  X509* cert = nullptr;
  STACK_OF(X509)* chain = nullptr;
  ASSERT_EQ(PKCS12_parse(p12.get(), archive.password.c_str(), &key, &cert, &chain), 1);
  KeyPtr key_owner(key);
  CertPtr cert_owner(cert);
  EXPECT_EQ(EVP_PKEY_eq(key, identity.key.get()), 1);
  EXPECT_EQ(X509_cmp(cert, identity.cert.get()), 0);
  EXPECT_EQ(chain == nullptr ? 0 : sk_X509_num(chain), 0);
  sk_X509_pop_free(chain, X509_free);
}

TEST(Pkcs12, RepacksEveryUnencryptedKeyForm) {
  const Identity rsa = Make(true);
  const Identity ec = Make(false);
  const Identity other = Make(false);
  struct Case {
    const char* name;
    const Identity& identity;
    std::string cert_pem;
    std::string key_pem;
  };
  const std::string ec_params = "-----BEGIN EC PARAMETERS-----\nBggqhkjOPQMBBw==\n-----END EC PARAMETERS-----\n";
  const std::vector<Case> cases = {
      {"RSA PKCS #8", rsa, CertPem(rsa.cert.get()), KeyPem(rsa.key.get(), KeyForm::Pkcs8)},
      {"RSA PKCS #1", rsa, CertPem(rsa.cert.get()), KeyPem(rsa.key.get(), KeyForm::Traditional)},
      {"EC PKCS #8", ec, CertPem(ec.cert.get()), KeyPem(ec.key.get(), KeyForm::Pkcs8)},
      {"EC SEC 1 after its parameters", ec, CertPem(ec.cert.get()),
       ec_params + KeyPem(ec.key.get(), KeyForm::Traditional)},
      // The first certificate is the client's; what follows is its chain, which the archive leaves out.
      {"certificate then its chain", ec, CertPem(ec.cert.get()) + CertPem(other.cert.get()),
       KeyPem(ec.key.get(), KeyForm::Pkcs8)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto archive = BuildPkcs12(c.cert_pem, c.key_pem, OpenSslCrypto());
    ASSERT_TRUE(archive) << archive.error().text();
    ExpectOpens(*archive, c.identity);
  }
  // CRLF line ends, and the key in the certificate's own text.
  std::string crlf;
  for (char ch : CertPem(rsa.cert.get()) + KeyPem(rsa.key.get(), KeyForm::Pkcs8)) {
    if (ch == '\n') crlf += '\r';
    crlf += ch;
  }
  auto archive = BuildPkcs12(crlf, crlf, OpenSslCrypto());
  ASSERT_TRUE(archive) << archive.error().text();
  ExpectOpens(*archive, rsa);
  // Every archive has a password of its own.
  EXPECT_NE(archive->password, BuildPkcs12(crlf, crlf, OpenSslCrypto())->password);
}

TEST(Pkcs12, RefusesWhatItCannotRepack) {
  const Identity ec = Make(false);
  const std::string cert = CertPem(ec.cert.get());
  const std::string key = KeyPem(ec.key.get(), KeyForm::Pkcs8);
  struct Case {
    std::string cert_pem;
    std::string key_pem;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"", key, "the certificate text has no CERTIFICATE block"},
      {key, key, "the certificate text has no CERTIFICATE block"},
      {cert, "", "the key text has no private key"},
      {cert, cert, "the key text has no private key"},
      {cert, KeyPem(ec.key.get(), KeyForm::Pkcs8Encrypted), "encrypted private keys are not supported"},
      {cert, KeyPem(ec.key.get(), KeyForm::TraditionalEncrypted), "encrypted private keys are not supported"},
      {cert, Pem("EC PRIVATE KEY", der::Sequence(der::Integer(1) + der::OctetString(std::string(32, '\x07')))),
       "the EC private key does not name its curve"},
      {cert, Pem("PRIVATE KEY", "not DER"), "the private key is not valid DER"},
      {cert, Pem("RSA PRIVATE KEY", der::Sequence("") + "x"), "the private key is not valid DER"},
      {cert, "-----BEGIN PRIVATE KEY-----\nMIGH\n", "the PEM block PRIVATE KEY has no end line"},
      {cert, "-----BEGIN PRIVATE KEY-----\nM*GH\n-----END PRIVATE KEY-----\n",
       "the PEM block PRIVATE KEY is not valid base64"},
      {cert + "-----BEGIN CERTIFICATE-----\nMIGH\n-----END X509 CRL-----\n", key,
       "the PEM block CERTIFICATE ends as X509 CRL"},
  };
  for (const Case& c : cases) {
    auto archive = BuildPkcs12(c.cert_pem, c.key_pem, OpenSslCrypto());
    ASSERT_FALSE(archive) << c.error;
    EXPECT_EQ(archive.error().text(), c.error);
  }
}

}  // namespace
}  // namespace platform::http
