/*
 * Finds the client configuration path, taking the environment variable first and falling back to a
 * folder under the home directory.
 */
#include "pluginruntime/config/clientconfig_filesystem.h"

#include <utility>

#include "platform/sys/environment.h"
#include "platform/sys/files.h"
#include "platform/sys/home.h"

namespace pluginruntime::config {

using platform::Result;

Result<std::string> LocalDir() {
  auto home = platform::sys::HomeDir();
  if (!home) return platform::Wrap("could not locate local qel dir", home.error());
  return platform::sys::JoinPath(platform::sys::JoinPath(*home, ".config"), "qel");
}

Result<std::string> ClientConfigPath() {
  // The file named outright needs no home folder.
  if (auto configured = platform::sys::GetEnv(EnvConfig)) return std::move(*configured);
  auto local = LocalDir();
  // Passed on unwrapped, because LocalDir has already put its context in front of the reason.
  if (!local) return platform::Fail(local.error());
  return platform::sys::JoinPath(*local, ConfigFileName);
}

}  // namespace pluginruntime::config
