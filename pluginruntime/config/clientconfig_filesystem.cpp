#include "pluginruntime/config/clientconfig_filesystem.h"

#include <cstdlib>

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
  auto local = LocalDir();
  if (!local) return platform::Fail(local.error());
  if (const char* configured = std::getenv(EnvConfig); configured != nullptr) return std::string(configured);
  return platform::sys::JoinPath(*local, ConfigFileName);
}

}  // namespace pluginruntime::config
