/*
 * Makes a family of test certificates with OpenSSL and stores them as PEM, in memory and on disk.
 * Issue builds and signs one certificate with a fresh key, Save encodes and writes the pair, and
 * GenerateCertificates drives both. Authorities have to be issued before whatever they sign,
 * because Issue needs the issuer's key and finished certificate. The first failure ends the run
 * with an error, and files already written stay in the folder.
 */
#include "tests/support/certs.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <vector>

#include "tests/common/files.h"

namespace tests::support {
namespace {

using platform::Fail;
using platform::Result;

struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
  void operator()(X509* cert) const { X509_free(cert); }
};
struct BioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;
using CertPtr = std::unique_ptr<X509, CertFree>;

// Owns both halves. An issuer is passed by pointer and must outlive the Issue call that signs with
// it.
struct Issued {
  KeyPtr key;
  CertPtr cert;
};

enum class Role { Authority, Server, Client };

// Both limits count from the moment of issue, and negative values lie in the past: -30 and -1 give
// a certificate that was valid for 29 days and ended yesterday.
struct Subject {
  std::string common_name;
  Role role = Role::Server;
  // Validity relative to now, in days.
  long not_before_days = -1;
  long not_after_days = 365;
};

// Parses the textual value into an extension. The context names issuer and subject because some
// values are computed from them: "hash" from the subject's public key, "keyid:always" from the
// issuer's key identifier. X509_add_ext stores a copy, so the parsed extension is freed here
// whether or not adding worked.
bool AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  if (extension == nullptr) return false;
  bool ok = X509_add_ext(cert, extension, -1) == 1;
  X509_EXTENSION_free(extension);
  return ok;
}

// Issues a certificate for a new P-256 key, signed by `issuer` (self-signed when null).
Result<Issued> Issue(const Subject& subject, const Issued* issuer) {
  KeyPtr key(EVP_EC_gen("P-256"));
  CertPtr cert(X509_new());
  if (!key || !cert) return Fail("cannot create a key or certificate");
  X509* x = cert.get();
  unsigned char serial[16];
  if (RAND_bytes(serial, sizeof serial) != 1) return Fail("no random serial number");
  serial[0] &= 0x7f;  // positive
  BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
  // From here on each step runs only while ok holds, so the first failure skips the rest and is
  // reported once, after the last step. The number is copied into the certificate, which is why it
  // can be freed straight away.
  bool ok = number != nullptr && BN_to_ASN1_INTEGER(number, X509_get_serialNumber(x)) != nullptr;
  BN_free(number);
  // The field counts from zero, so 2 means X.509 version 3, the version that allows extensions.
  ok = ok && X509_set_version(x, 2) == 1;
  ok = ok && X509_gmtime_adj(X509_getm_notBefore(x), subject.not_before_days * 86400L) != nullptr;
  ok = ok && X509_gmtime_adj(X509_getm_notAfter(x), subject.not_after_days * 86400L) != nullptr;
  X509_NAME* name = X509_get_subject_name(x);
  ok = ok &&
       X509_NAME_add_entry_by_txt(
           name, "CN", MBSTRING_ASC,
           reinterpret_cast<const unsigned char*>(subject.common_name.c_str()), -1, -1, 0) == 1;
  // Without an issuer the certificate is its own: its subject name becomes the issuer name and its
  // new key signs it.
  X509* issuer_cert = issuer != nullptr ? issuer->cert.get() : x;
  EVP_PKEY* signing_key = issuer != nullptr ? issuer->key.get() : key.get();
  ok = ok && X509_set_issuer_name(x, X509_get_subject_name(issuer_cert)) == 1;
  ok = ok && X509_set_pubkey(x, key.get()) == 1;
  // The order matters here. The hash needs the public key set above, and a self-signed certificate
  // finds its authority identifier in the subject identifier added just before.
  ok = ok && AddExtension(x, issuer_cert, NID_subject_key_identifier, "hash");
  ok = ok && AddExtension(x, issuer_cert, NID_authority_key_identifier, "keyid:always");
  // The extended key usage keeps the roles apart: a peer that checks the purpose takes a
  // serverAuth certificate only from a server and a clientAuth one only from a client. Host checks
  // use the alternative names, so a new address for the test server has to be added there.
  switch (subject.role) {
    case Role::Authority:
      ok = ok && AddExtension(x, issuer_cert, NID_basic_constraints, "critical,CA:TRUE");
      ok = ok && AddExtension(x, issuer_cert, NID_key_usage,
                              "critical,keyCertSign,cRLSign,digitalSignature");
      break;
    case Role::Server:
      ok = ok && AddExtension(x, issuer_cert, NID_basic_constraints, "critical,CA:FALSE");
      ok = ok &&
           AddExtension(x, issuer_cert, NID_key_usage, "critical,digitalSignature,keyEncipherment");
      ok = ok && AddExtension(x, issuer_cert, NID_ext_key_usage, "serverAuth");
      ok = ok &&
           AddExtension(x, issuer_cert, NID_subject_alt_name,
                        (std::string("IP:127.0.0.1,DNS:localhost,DNS:") + kServerHostName).c_str());
      break;
    case Role::Client:
      ok = ok && AddExtension(x, issuer_cert, NID_basic_constraints, "critical,CA:FALSE");
      ok = ok && AddExtension(x, issuer_cert, NID_key_usage, "critical,digitalSignature");
      ok = ok && AddExtension(x, issuer_cert, NID_ext_key_usage, "clientAuth");
      break;
  }
  // Signing comes last because the signature covers every field set above; a later change would
  // invalidate it. X509_sign returns the signature's size, hence the comparison with zero.
  ok = ok && X509_sign(x, signing_key, EVP_sha256()) > 0;
  if (!ok) return Fail("cannot build the certificate for " + subject.common_name);
  return Issued{std::move(key), std::move(cert)};
}

// The pointer refers to memory that the BIO still owns, so the text is copied out before the BIO
// is freed.
std::string BioText(BIO* bio) {
  char* data = nullptr;
  long size = BIO_get_mem_data(bio, &data);
  return std::string(data, static_cast<std::size_t>(size));
}

Result<KeyPair> Save(const Issued& issued, const std::string& dir, const std::string& name) {
  std::unique_ptr<BIO, BioFree> cert_bio(BIO_new(BIO_s_mem()));
  std::unique_ptr<BIO, BioFree> key_bio(BIO_new(BIO_s_mem()));
  // No cipher and no passphrase are given, so the private key is written unencrypted and can be
  // loaded without a prompt.
  if (!cert_bio || !key_bio || PEM_write_bio_X509(cert_bio.get(), issued.cert.get()) != 1 ||
      PEM_write_bio_PrivateKey(key_bio.get(), issued.key.get(), nullptr, nullptr, 0, nullptr,
                               nullptr) != 1) {
    return Fail("cannot encode " + name + " as PEM");
  }
  KeyPair pair{BioText(cert_bio.get()), BioText(key_bio.get()), dir + "/" + name + ".crt",
               dir + "/" + name + ".key"};
  if (auto written = tests::common::WriteFile(pair.cert_file, pair.cert_pem); !written)
    return Fail(written.error());
  if (auto written = tests::common::WriteFile(pair.key_file, pair.key_pem); !written)
    return Fail(written.error());
  return pair;
}

}  // namespace

Result<Certificates> GenerateCertificates(const std::string& dir) {
  auto ca = Issue({"test-ca", Role::Authority, -1, 3650}, nullptr);
  if (!ca) return Fail(ca.error());
  auto other_ca = Issue({"other-ca", Role::Authority, -1, 3650}, nullptr);
  if (!other_ca) return Fail(other_ca.error());
  auto server = Issue({"test-server", Role::Server, -1, 365}, &*ca);
  if (!server) return Fail(server.error());
  auto client = Issue({"test-client", Role::Client, -1, 365}, &*ca);
  if (!client) return Fail(client.error());
  auto other_client = Issue({"other-client", Role::Client, -1, 365}, &*other_ca);
  if (!other_client) return Fail(other_client.error());
  // The window runs from 30 days ago to one day ago. The trusted authority signs it, so its dates
  // are what a verifier objects to.
  auto expired = Issue({"expired-server", Role::Server, -30, -1}, &*ca);
  if (!expired) return Fail(expired.error());

  Certificates result;
  // Borrows only: the issued pairs and the result are locals that outlive the loop.
  struct Item {
    const Issued* issued;
    const char* name;
    KeyPair* out;
  };
  const std::vector<Item> items = {
      {&*ca, "ca", &result.ca},
      {&*server, "server", &result.server},
      {&*client, "client", &result.client},
      {&*other_ca, "other-ca", &result.other_ca},
      {&*other_client, "other-client", &result.other_client},
      {&*expired, "expired-server", &result.expired_server},
  };
  for (const Item& item : items) {
    auto saved = Save(*item.issued, dir, item.name);
    if (!saved) return Fail(saved.error());
    *item.out = std::move(*saved);
  }
  return result;
}

}  // namespace tests::support
