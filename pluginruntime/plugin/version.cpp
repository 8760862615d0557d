#include "pluginruntime/plugin/builtins.h"

#include <ostream>

namespace pluginruntime::plugin {

using platform::cli::Command;

std::shared_ptr<Command> NewVersionCmd(const std::string& version) {
  auto command = std::make_shared<Command>("version", "Version the plugin");
  command->hidden = true;
  command->run = [version](Command& cmd,
                           const std::vector<std::string>&) -> platform::Result<void> {
    cmd.OutOrStdout() << version << '\n';
    return {};
  };
  return command;
}

}  // namespace pluginruntime::plugin
