// Whether a client certificate and its key belong together, checked before any connection so that
// a mismatch is reported where it was configured rather than as a failed handshake.
#pragma once

#include <string>

#include "platform/errors/errors.h"

namespace platform::http {

// Fails when the PEM key is not the private key of the PEM certificate. A certificate or key that
// cannot be read is left to the handshake, which names what is wrong with it. The texts are never
// repeated in the error.
Result<void> CheckKeyPair(const std::string& cert_pem, const std::string& key_pem);

}  // namespace platform::http
