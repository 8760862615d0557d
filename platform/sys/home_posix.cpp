/*
 * Takes the home directory from the environment, turning to the password database only when $HOME
 * is unset or empty.
 */
#include "platform/sys/home.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/sys/environment.h"
namespace platform::sys {

Result<std::string> HomeDir() {
  if (std::string home = GetEnv("HOME").value_or(""); !home.empty()) return home;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  int rc = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found);
  if (rc != 0) return Fail(errors::FromErrno(rc));
  if (found == nullptr || found->pw_dir == nullptr || *found->pw_dir == '\0') {
    return Fail("$HOME is not defined");
  }
  // The path lies inside buffer, so it is copied before buffer goes away.
  return std::string(found->pw_dir);
}

}  // namespace platform::sys
