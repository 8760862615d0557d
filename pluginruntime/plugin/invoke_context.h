// How the host CLI invoked the plugin, and the walks that relate mapped commands to their source.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/cli/command.h"
#include "platform/errors/errors.h"
#include "pluginruntime/plugin/descriptor.h"

namespace pluginruntime::plugin {

using platform::cli::Command;

// Read from QEL_CLI_INVOKED_GROUP, QEL_CLI_INVOKED_COMMAND and QEL_CLI_COMMAND_MAPPED_FROM.
class InvocationContext {
 public:
  InvocationContext(std::string invokedGroup, std::string invokedCommand,
                    std::string sourceCommandPath)
      : invokedGroup_(std::move(invokedGroup)),
        invokedCommand_(std::move(invokedCommand)),
        sourceCommandPath_(std::move(sourceCommandPath)) {}

  // The group and the command joined as the user typed them.
  std::string CLIInvocationString() const;
  const std::string& MappedSourceCommandPath() const { return sourceCommandPath_; }
  const std::string& InvokedCommandName() const { return invokedCommand_; }

 private:
  std::string invokedGroup_;
  std::string invokedCommand_;
  std::string sourceCommandPath_;
};

// None when both the group and the command variables are empty or unset. Read anew each call.
std::optional<InvocationContext> GetInvocationContext();

// The parts that are not blank, unchanged, joined with single blanks.
std::string buildInvocationString(const std::vector<std::string>& parts);
// Words of a path; an empty or blank path gives none.
std::vector<std::string> hierarchyFromPath(std::string_view path);

using CommandMatcher = std::function<bool(const Command&, std::string_view)>;
// True when the command's name is exactly the word.
bool matchOnCommandName(const Command& command, std::string_view word);

// (found command or null, the parent it was found under or would belong under, or null).
std::pair<Command*, Command*> findSubCommandByHierarchy(Command& command,
                                                        const std::vector<std::string>& hierarchy,
                                                        const CommandMatcher& matcher);
// Names from just below the mapped source down to the command; an error when the command is not
// below the source: "fail to locate mapped command path '<path>'".
platform::Result<std::vector<std::string>> hierarchyFromMappedCommandPath(
    std::string_view mappedPath, Command& command);
// The framework's lookup by name or alias from the root; null when the first word names nothing.
Command* getSourceCommandByPath(Command& root, std::string_view path);

// Fills empty descriptions and alias lists of command-map entries from their source commands
// (the root is the given command's parent).
void updateCommandLevelMapEntries(Command& command, PluginDescriptor* descriptor);

// A copy of the command whose children are copies too; flag sets, handlers and annotations are
// shared with the source, which keeps its own children.
std::shared_ptr<Command> deepCopy(const Command& command);
void cloneChildCommands(Command& command);
// Places a deep copy at the entry's destination below the host root, creating plain
// intermediate commands; attaches nothing when the destination is taken.
void mapCommand(Command& hostRoot, std::shared_ptr<Command> command, const CommandMapEntry* entry);
// Attaches the plugin root below the host root and places a copy of every mapped command.
void rebuildQelCommandTree(Command& hostRoot, std::shared_ptr<Command> PluginRoot,
                           PluginDescriptor* descriptor);

}  // namespace pluginruntime::plugin
