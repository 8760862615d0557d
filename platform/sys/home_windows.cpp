/*
 * Builds the home directory from environment variables alone, treating an empty one like an unset
 * one.
 */
#include "platform/sys/home.h"

#include "platform/sys/environment.h"

namespace platform::sys {

// %USERPROFILE%, else %HOMEDRIVE%%HOMEPATH%.
Result<std::string> HomeDir() {
  std::string profile = GetEnv("USERPROFILE").value_or("");
  if (!profile.empty()) return profile;
  std::string drive = GetEnv("HOMEDRIVE").value_or("");
  std::string path = GetEnv("HOMEPATH").value_or("");
  // "C:" and "\Users\x" join to "C:\Users\x"; both halves are required.
  if (!drive.empty() && !path.empty()) return drive + path;
  return Fail("%USERPROFILE% is not defined");
}

}  // namespace platform::sys
