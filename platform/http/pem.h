// PEM texts (RFC 7468): the labelled base64 blocks that kubeconfigs use for certificates and keys.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/errors/errors.h"

namespace platform::http {

struct PemBlock {
  std::string label;  // "CERTIFICATE", "PRIVATE KEY", ...
  std::string der;
  // The block carries the old OpenSSL encryption headers ("Proc-Type: 4,ENCRYPTED").
  bool encrypted = false;
};

// Every block of the text, in order; text outside blocks is ignored. Errors name the label only,
// never content, since the text may be a private key.
Result<std::vector<PemBlock>> ReadPem(std::string_view text);

}  // namespace platform::http
