// Standard base64 (RFC 4648, "+/" alphabet), as kubeconfig files and PEM texts carry it.
#pragma once

#include <string>
#include <string_view>

#include "platform/errors/errors.h"

namespace platform::text {

// Decodes; line breaks and blanks are skipped, padding may be left out. The error names the first
// offending byte's position.
Result<std::string> DecodeBase64(std::string_view text);
std::string EncodeBase64(std::string_view data);

}  // namespace platform::text
