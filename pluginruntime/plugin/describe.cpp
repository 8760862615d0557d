/*
 * Builds the hidden `describe` command, whose handler prints the description and a newline; the
 * handler keeps its own copy of the text, so the caller's string need not outlive it.
 */
#include "pluginruntime/plugin/builtins.h"

#include <ostream>

namespace pluginruntime::plugin {

using platform::cli::Command;

std::shared_ptr<Command> NewDescribeCmd(const std::string& description) {
  auto command = std::make_shared<Command>("describe", "Describes the plugin");
  command->hidden = true;
  command->run = [description](Command& cmd,
                               const std::vector<std::string>&) -> platform::Result<void> {
    cmd.OutOrStdout() << description << '\n';
    return {};
  };
  return command;
}

}  // namespace pluginruntime::plugin
