/*
 * Builds the hidden `info` command, which prints the plugin's descriptor as JSON for the host CLI.
 * On each run the handler first completes the command map from the live command tree, then adds
 * the runtime version and architecture, encodes the result and writes it with a newline. The
 * completion changes the shared descriptor itself, so later readers see the filled entries as
 * well.
 */
#include <cstdlib>
#include <iostream>

#include <nlohmann/json.hpp>

#include "platform/json/writer.h"
#include "pluginruntime/plugin/buildinfo/buildinfo.h"
#include "pluginruntime/plugin/builtins.h"
#include "pluginruntime/plugin/invoke_context.h"

#ifndef SECRET_BINARY_ARCH
#error "SECRET_BINARY_ARCH names the processor architecture of the build"
#endif

namespace pluginruntime::plugin {

using platform::cli::Command;

namespace {

// What the host CLI reads from `info`: the descriptor, then the runtime's version and the
// architecture of this build.
struct pluginInfo {
  // Held by reference, so a pluginInfo must not outlive the descriptor it was made from.
  const PluginDescriptor& descriptor;
  std::string PluginRuntimeVersion;
  std::string BinaryArch;
};

nlohmann::ordered_json CommandMapEntryJSON(const CommandMapEntry& entry) {
  // Each element is a pair that starts with a string, which makes the library build an object; the
  // ordered type keeps the keys as listed.
  nlohmann::ordered_json json = {
      {"srcPath", entry.SourceCommandPath},
      {"dstPath", entry.DestinationCommandPath},
      {"overrides", entry.Overrides},
      {"description", entry.Description},
  };
  if (!entry.Aliases.empty()) json["aliases"] = entry.Aliases;
  return json;
}

// Keys and omission rules of the descriptor's encoding; the post-install hook is never encoded.
nlohmann::ordered_json PluginInfoJSON(const pluginInfo& info) {
  const PluginDescriptor& d = info.descriptor;
  nlohmann::ordered_json json = {
      {"name", d.Name},         {"description", d.Description}, {"version", d.Version},
      {"buildSHA", d.BuildSHA}, {"releaseType", d.ReleaseType}, {"digest", d.Digest},
      {"group", d.Group},       {"docURL", d.DocURL},
  };
  if (d.Hidden) json["hidden"] = true;
  // Written even when it is 0, unlike the optional fields around it.
  json["completionType"] = d.CompletionType;
  if (!d.CompletionArgs.empty()) json["completionArgs"] = d.CompletionArgs;
  if (!d.CompletionCommand.empty()) json["completionCmd"] = d.CompletionCommand;
  if (!d.Aliases.empty()) json["aliases"] = d.Aliases;
  if (!d.DefaultFeatureFlags.empty()) {
    nlohmann::ordered_json flags = nlohmann::ordered_json::object();
    // The map iterates in key order, so the flags come out sorted by name.
    for (const auto& [name, enabled] : d.DefaultFeatureFlags) flags[name] = enabled;
    json["defaultFeatureFlags"] = std::move(flags);
  }
  if (!d.CommandMap.empty()) {
    nlohmann::ordered_json entries = nlohmann::ordered_json::array();
    for (const auto& entry : d.CommandMap) entries.push_back(CommandMapEntryJSON(entry));
    json["commandMap"] = std::move(entries);
  }
  json["pluginRuntimeVersion"] = info.PluginRuntimeVersion;
  json["binaryArch"] = info.BinaryArch;
  return json;
}

// The version of the runtime library this executable was built with; empty when the build did
// not record it. Without build information the process cannot go on.
std::string pluginRuntimeVersion() {
  const auto info = buildinfo::ReadBuildInfo();
  if (!info) {
    std::cerr << "Can't read BuildInfo" << std::endl;
    // Ends the whole process with status 1, so callers get no error to handle.
    std::exit(1);
  }
  for (const auto& library : info->libraries) {
    if (library.path == buildinfo::kPluginRuntimeModulePath) return library.version;
  }
  return {};
}

}  // namespace

std::shared_ptr<Command> NewInfoCmd(PluginDescriptor* descriptor) {
  auto command = std::make_shared<Command>("info", "Plugin info");
  command->hidden = true;
  // Captures the bare pointer: the descriptor must outlive the command, and changes made to it
  // before the run show up in the output.
  command->run = [descriptor](Command& cmd,
                              const std::vector<std::string>&) -> platform::Result<void> {
    if (descriptor == nullptr) return platform::Fail("plugin descriptor is missing");
    // Has to come before the encoding, or entries without their own description and aliases would
    // be printed without those of their source commands.
    updateCommandLevelMapEntries(cmd, descriptor);
    const pluginInfo info{*descriptor, pluginRuntimeVersion(), SECRET_BINARY_ARCH};
    auto text = platform::json::Write(PluginInfoJSON(info));
    if (!text) return platform::Fail(text.error());
    cmd.OutOrStdout() << *text << '\n';
    return {};
  };
  return command;
}

}  // namespace pluginruntime::plugin
