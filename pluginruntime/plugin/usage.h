// The help layout of the host CLI: "qel" use lines, bold section titles, mapped names.
#pragma once

#include <optional>
#include <string>

#include "platform/cli/command.h"
#include "pluginruntime/plugin/invoke_context.h"

namespace pluginruntime::plugin {

// The whole usage text of a command.
std::string printHelp(Command& command);

std::string formatUsageHelpSection(Command& command);
std::string formatHelpFooter(Command& command);
std::string aliasesWithMappedName(Command& command);
std::string useLineEx(Command& command, const std::optional<InvocationContext>& context);
std::string commandPathEx(Command& command, const std::optional<InvocationContext>& context);

}  // namespace pluginruntime::plugin
