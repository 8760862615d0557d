// The plugin's metadata record and its checks.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/errors/errors.h"

namespace pluginruntime::plugin {

// Runs after the host CLI installed the plugin.
using Hook = std::function<platform::Result<void>()>;
// The host CLI's command group under which the plugin is listed.
using CmdGroup = std::string;
using PluginCompletionType = std::int64_t;

// How one plugin command is placed in the host CLI's command tree. Paths are words separated by
// white space; an empty source path names the plugin's root.
struct CommandMapEntry {
  std::string SourceCommandPath;       // srcPath
  std::string DestinationCommandPath;  // dstPath
  std::string Overrides;               // overrides (carried, never interpreted)
  std::string Description;             // description
  std::vector<std::string> Aliases;    // aliases, left out when empty
};

// Fields in their encoding order; see info for the keys and omission rules.
struct PluginDescriptor {
  std::string Name;
  std::string Description;
  std::string Version;
  std::string BuildSHA;
  std::string ReleaseType;
  std::string Digest;
  CmdGroup Group;
  std::string DocURL;
  bool Hidden = false;
  PluginCompletionType CompletionType = 0;
  std::vector<std::string> CompletionArgs;
  std::string CompletionCommand;
  std::vector<std::string> Aliases;
  Hook PostInstallHook;  // never encoded
  std::map<std::string, bool> DefaultFeatureFlags;
  std::vector<CommandMapEntry> CommandMap;
};

// Fills defaults in place: release type "ga" when blank, a do-nothing post-install hook.
void ApplyDefaultConfig(PluginDescriptor& descriptor);

// Checks name, version, description and group; several findings come as one error joined by
// "; ". A descriptor named "builder" is always accepted.
platform::Result<void> ValidatePlugin(const PluginDescriptor& descriptor);

// "v" followed by MAJOR, MAJOR.MINOR or MAJOR.MINOR.PATCH without leading zeros; the three-part
// form may carry a pre-release ("-rc.1") and build part ("+build.5").
bool IsValidSemanticVersion(std::string_view version);

}  // namespace pluginruntime::plugin
