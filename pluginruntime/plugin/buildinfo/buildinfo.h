// Build stamps and the list of libraries the executable was built with.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pluginruntime::plugin::buildinfo {

// The plugin's version and commit, stamped in by the build.
extern const std::string Version;
extern const std::string SHA;

// The plugin runtime library's module path, as it appears in the library list.
inline constexpr std::string_view kPluginRuntimeModulePath = "qel.io/cli/pluginruntime";

struct Module {
  std::string path;
  std::string version;
};

struct BuildInfo {
  std::vector<Module> libraries;
};

// The build information recorded in the executable, or nullopt when the build recorded none.
std::optional<BuildInfo> ReadBuildInfo();

// Replaces what ReadBuildInfo returns (nullopt restores the recorded one). Tests only.
void SetBuildInfoForTesting(std::optional<std::optional<BuildInfo>> info);

}  // namespace pluginruntime::plugin::buildinfo
