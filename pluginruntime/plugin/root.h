// The plugin's root command.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/cli/command.h"
#include "pluginruntime/plugin/descriptor.h"

namespace pluginruntime::plugin {

// The text functions the help layout is built from, by the names the layout knows them by.
struct TemplateFuncs {
  std::function<std::string(platform::cli::Command&)> printHelp;
  std::function<std::string(std::string_view, int)> rpad;
  std::function<std::string(std::string_view)> bold;
  std::function<std::string(std::string_view)> underline;
  std::function<std::string(std::string_view)> trimTrailingWhitespaces;
  std::function<bool(std::string_view, std::string_view)> beginsWith;
};
// The process-wide table, built at start-up.
const TemplateFuncs& TemplateFunctions();

// The name the root is shown under: the destination of the last command-map entry that maps the
// root (empty source path), else the plugin's name.
std::string getPluginInvokedAs(const PluginDescriptor& descriptor);

// The root command with its display name, hidden completion command, help layout and the
// describe, version and info commands.
std::shared_ptr<platform::cli::Command> newRootCmd(PluginDescriptor& descriptor);

// Copies each command's nearest ancestor's "target" annotation to commands that have none.
void propagateTargetAnnotation(platform::cli::Command& command);

}  // namespace pluginruntime::plugin
