// The hidden commands every plugin carries.
#pragma once

#include <memory>
#include <string>

#include "platform/cli/command.h"
#include "pluginruntime/plugin/descriptor.h"

namespace pluginruntime::plugin {

// Prints the description it was built with.
std::shared_ptr<platform::cli::Command> NewDescribeCmd(const std::string& description);
// Prints the version it was built with.
std::shared_ptr<platform::cli::Command> NewVersionCmd(const std::string& version);
// Prints the descriptor, the runtime's version and the architecture as one line of JSON.
std::shared_ptr<platform::cli::Command> NewInfoCmd(PluginDescriptor* descriptor);
// Runs the descriptor's post-install hook.
std::shared_ptr<platform::cli::Command> NewPostInstallCmd(PluginDescriptor* descriptor);
// Writes the Markdown reference of the plugin's commands into --docs-dir.
std::shared_ptr<platform::cli::Command> NewGenerateDocsCmd(PluginDescriptor* descriptor);
// The one lint command of the process.
std::shared_ptr<platform::cli::Command> LintCmd();

// The documentation directory setting bound to --docs-dir.
extern std::string docsDir;

}  // namespace pluginruntime::plugin
