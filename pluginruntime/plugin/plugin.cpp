#include "pluginruntime/plugin/plugin.h"

#include "pluginruntime/plugin/builtins.h"
#include "pluginruntime/plugin/root.h"

namespace pluginruntime::plugin {

std::int32_t verbosity = 0;

platform::Result<std::unique_ptr<Plugin>> NewPlugin(PluginDescriptor& descriptor) {
  ApplyDefaultConfig(descriptor);
  if (auto valid = ValidatePlugin(descriptor); !valid) {
    return platform::Wrap("invalid PluginDescriptor specified", valid.error());
  }
  auto plugin = std::make_unique<Plugin>();
  plugin->Cmd = newRootCmd(descriptor);
  plugin->Cmd->AddCommand(LintCmd());
  plugin->Cmd->AddCommand(NewGenerateDocsCmd(&descriptor));
  plugin->Cmd->AddCommand(NewPostInstallCmd(&descriptor));
  plugin->Cmd->PersistentFlags().Int32Var(
      &verbosity, "verbose", 0, "Sets the log level between 0 to 9 for this command invocation.");
  return plugin;
}

void Plugin::AddCommands(const std::vector<std::shared_ptr<platform::cli::Command>>& commands) {
  for (const auto& command : commands) Cmd->AddCommand(command);
}

platform::Result<void> Plugin::Execute(const std::vector<std::string>& args) {
  propagateTargetAnnotation(*Cmd);
  return Cmd->Execute(args);
}

}  // namespace pluginruntime::plugin
