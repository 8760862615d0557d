// The plugin object: the root command of the plugin's tree with the runtime's built-in commands.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/cli/command.h"
#include "platform/errors/errors.h"
#include "pluginruntime/plugin/descriptor.h"

namespace pluginruntime::plugin {

class Plugin {
 public:
  // The root command; the plugin owns it for the life of the process.
  std::shared_ptr<platform::cli::Command> Cmd;

  // Attaches the commands below the root, in the given order.
  void AddCommands(const std::vector<std::shared_ptr<platform::cli::Command>>& commands);
  // Runs the command line (without the program name) and returns the error of what failed. A
  // write to standard output that failed on the way fails the run too, with one line on standard
  // error: "Error: cannot write to standard output: REASON".
  platform::Result<void> Execute(const std::vector<std::string>& args);
};

// Applies the descriptor's defaults, validates it and builds the plugin. The descriptor must live
// as long as the plugin: `info`, `post-install` and `generate-docs` read it when they run.
platform::Result<std::unique_ptr<Plugin>> NewPlugin(PluginDescriptor& descriptor);

// The value of the persistent --verbose flag.
extern std::int32_t verbosity;

}  // namespace pluginruntime::plugin
