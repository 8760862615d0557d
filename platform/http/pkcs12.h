// A client certificate and key given as PEM, repacked as a PKCS #12 archive in memory: Windows'
// TLS library takes client certificates in no other form. The archive is the common one every
// Windows version reads: the certificate unencrypted, the key as a PKCS #8 key shrouded with
// triple DES (pbeWithSHAAnd3-KeyTripleDES-CBC), and an HMAC-SHA-1 integrity check, under a random
// password made for this archive alone.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "platform/errors/errors.h"

namespace platform::http {

// The primitives the archive needs, from whatever crypto library the system has.
struct Pkcs12Crypto {
  std::function<Result<std::string>(std::size_t count)> random;
  // SHA-1 applied `rounds` times (the digest of the digest ...), as the PKCS #12 key derivation does.
  std::function<Result<std::string>(std::string_view data, int rounds)> sha1;
  std::function<Result<std::string>(std::string_view key, std::string_view data)> hmac_sha1;
  // Three-key triple DES in CBC mode with PKCS #7 padding.
  std::function<Result<std::string>(std::string_view key, std::string_view iv, std::string_view data)> des3_cbc;
};

struct Pkcs12Archive {
  std::string der;
  std::string password;  // ASCII
};

// The first CERTIFICATE block of `cert_pem` and the private key of `key_pem` ("PRIVATE KEY",
// "RSA PRIVATE KEY" or "EC PRIVATE KEY"). Encrypted keys are refused. Errors never quote the key.
Result<Pkcs12Archive> BuildPkcs12(std::string_view cert_pem, std::string_view key_pem, const Pkcs12Crypto& crypto);

}  // namespace platform::http
