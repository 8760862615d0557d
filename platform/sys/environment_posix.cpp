/*
 * Looks the variable up with getenv and copies its bytes unchanged into an owned string.
 */
#include "platform/sys/environment.h"

#include <cstdlib>

namespace platform::sys {

std::optional<std::string> GetEnv(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

}  // namespace platform::sys
