#include "pluginruntime/plugin/builtins.h"

namespace pluginruntime::plugin {

using platform::cli::Command;

std::shared_ptr<Command> NewPostInstallCmd(PluginDescriptor* descriptor) {
  static constexpr const char* kHelp = "Run post install configuration for a plugin";
  auto command = std::make_shared<Command>("post-install", kHelp);
  command->long_help = kHelp;
  command->hidden = true;
  command->silence_usage = true;
  // The hook is read when the command runs: the descriptor's defaults are applied after this.
  command->run = [descriptor](Command&, const std::vector<std::string>&) -> platform::Result<void> {
    if (descriptor == nullptr || !descriptor->PostInstallHook) return {};
    return descriptor->PostInstallHook();
  };
  return command;
}

}  // namespace pluginruntime::plugin
