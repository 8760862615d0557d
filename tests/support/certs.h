// Certificates for tests, made with OpenSSL: authorities, a server certificate for 127.0.0.1,
// localhost and kServerHostName, client certificates, and an expired server certificate.
#pragma once

#include <string>

#include "platform/errors/errors.h"

namespace tests::support {

// A made-up host name that the server certificates carry besides 127.0.0.1 and localhost; only a
// hosts file made for the test (the bare root of scripts/bare-run) maps it to 127.0.0.1.
inline constexpr const char* kServerHostName = "secret-store.e2e.test";

struct KeyPair {
  std::string cert_pem;
  std::string key_pem;
  // Where the PEM texts were written.
  std::string cert_file;
  std::string key_file;
};

struct Certificates {
  KeyPair ca;              // signs server, client and expired_server
  KeyPair server;          // names 127.0.0.1, localhost and kServerHostName
  KeyPair client;          // common name "test-client"
  KeyPair other_ca;        // an authority unrelated to ca
  KeyPair other_client;    // signed by other_ca, so a server trusting ca rejects it
  KeyPair expired_server;  // names as server does; expired yesterday
};

// Makes the whole set and writes each certificate and key (owner-only) into the folder, as
// "<name>.crt" and "<name>.key".
platform::Result<Certificates> GenerateCertificates(const std::string& dir);

}  // namespace tests::support
