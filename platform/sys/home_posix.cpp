#include "platform/sys/home.h"

#include "platform/sys/environment.h"

namespace platform::sys {

// Only $HOME: the password database may be served by name-service modules, which a statically
// linked C library would load from the machine it runs on.
Result<std::string> HomeDir() {
  if (std::string home = GetEnv("HOME").value_or(""); !home.empty()) return home;
  return Fail("$HOME is not defined");
}

}  // namespace platform::sys
