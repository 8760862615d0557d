/*
 * Builds the log form of a request target byte by byte up to the first '?', or to its end when
 * there is none.
 */
#include "tools/secret-store-dev/request_log.h"

#include <fmt/format.h>

namespace tools::secret_store_dev {

std::string LoggablePath(std::string_view target) {
  std::string out;
  for (char c : target.substr(0, target.find('?'))) {
    auto byte = static_cast<unsigned char>(c);
    if (byte > 0x20 && byte < 0x7f) {
      out += c;
    } else {
      out += fmt::format("%{:02X}", byte);
    }
  }
  return out;
}

}  // namespace tools::secret_store_dev
