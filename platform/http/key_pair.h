// Whether a client certificate and its key belong together, checked before any connection so that
// a mismatch is reported where it was configured rather than as a failed handshake.
#pragma once

#include <string>

#include "platform/errors/errors.h"

namespace platform::http {

// Fails when the PEM key is not the private key of the PEM certificate. Checked with the TLS
// library that libcurl uses, where that is OpenSSL; elsewhere the handshake finds a mismatch.
// The texts are never repeated in the error.
Result<void> CheckKeyPair(const std::string& cert_pem, const std::string& key_pem);

}  // namespace platform::http
