// Where the host CLI keeps its client configuration file.
#pragma once

#include <string>
#include <string_view>

#include "platform/errors/errors.h"

namespace pluginruntime::config {

// Names the configuration file instead of the one under the local directory; set to the empty
// text it still counts (and then names no readable file).
inline constexpr const char* EnvConfig = "QEL_CONFIG";
inline constexpr std::string_view ConfigFileName = "config.yaml";

// The home directory joined with ".config/qel".
platform::Result<std::string> LocalDir();
// $QEL_CONFIG when set (even to the empty text), else config.yaml in the local directory; the
// home directory is looked up only then.
platform::Result<std::string> ClientConfigPath();

}  // namespace pluginruntime::config
