// The operating system's cryptographic primitives, where a program must bring its own (Windows:
// the TLS library needs client certificates repacked, see platform/http/pkcs12.h). Elsewhere the
// TLS library does all cryptography and nothing here is built.
#pragma once

#ifdef _WIN32

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/errors/errors.h"

namespace platform::sys {

// Bytes from the system's cryptographic random generator.
Result<std::string> RandomBytes(std::size_t count);
// SHA-1 applied `rounds` times: the digest of `data`, then the digest of that, and so on.
Result<std::string> Sha1(std::string_view data, int rounds);
Result<std::string> HmacSha1(std::string_view key, std::string_view data);
// Three-key triple DES in CBC mode, with PKCS #7 padding.
Result<std::string> TripleDesCbcEncrypt(std::string_view key, std::string_view iv, std::string_view data);

}  // namespace platform::sys

#endif
