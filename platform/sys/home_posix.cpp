#include "platform/sys/home.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace platform::sys {

Result<std::string> HomeDir() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return std::string(home);
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  int rc = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found);
  if (rc != 0) return Fail(errors::FromErrno(rc));
  if (found == nullptr || found->pw_dir == nullptr || *found->pw_dir == '\0') {
    return Fail("$HOME is not defined");
  }
  return std::string(found->pw_dir);
}

}  // namespace platform::sys
