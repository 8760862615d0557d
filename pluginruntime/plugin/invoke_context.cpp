/*
 * Reads how the host CLI invoked the plugin and relates mapped commands to their sources. Paths
 * are split into words and walked down the command tree; the same walk finds a source and the
 * place where a destination belongs. To rebuild the host tree, the plugin root is attached first,
 * then each mapped source is deep-copied and the copy is renamed and attached at its destination.
 * Copying first matters because mapping rewrites the command it is given.
 */
#include "pluginruntime/plugin/invoke_context.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>

#include "platform/sys/environment.h"
#include "platform/text/text.h"

namespace pluginruntime::plugin {

namespace {

constexpr const char* kInvokedGroupVariable = "QEL_CLI_INVOKED_GROUP";
constexpr const char* kInvokedCommandVariable = "QEL_CLI_INVOKED_COMMAND";
constexpr const char* kMappedFromVariable = "QEL_CLI_COMMAND_MAPPED_FROM";

std::string EnvironmentValue(const char* name) { return platform::sys::GetEnv(name).value_or(""); }

}  // namespace

std::string InvocationContext::CLIInvocationString() const {
  return buildInvocationString({invokedGroup_, invokedCommand_});
}

std::optional<InvocationContext> GetInvocationContext() {
  std::string group = EnvironmentValue(kInvokedGroupVariable);
  std::string command = EnvironmentValue(kInvokedCommandVariable);
  std::string MappedFrom = EnvironmentValue(kMappedFromVariable);
  // The mapped-from variable alone does not make an invocation context.
  if (group.empty() && command.empty()) return std::nullopt;
  return InvocationContext(std::move(group), std::move(command), std::move(MappedFrom));
}

std::string buildInvocationString(const std::vector<std::string>& parts) {
  std::string result;
  for (const auto& part : parts) {
    if (platform::text::TrimSpace(part).empty()) continue;
    if (!result.empty()) result += ' ';
    result += part;
  }
  return result;
}

std::vector<std::string> hierarchyFromPath(std::string_view path) {
  return platform::text::Fields(path);
}

bool matchOnCommandName(const Command& command, std::string_view word) {
  return command.Name() == word;
}

std::pair<Command*, Command*> findSubCommandByHierarchy(Command& command,
                                                        const std::vector<std::string>& hierarchy,
                                                        const CommandMatcher& matcher) {
  // No words left: the command itself is the match, and its parent is null at the top of a tree.
  if (hierarchy.empty()) return {&command, command.Parent()};
  const auto children = command.Children();
  if (hierarchy.size() == 1) {
    for (const auto& child : children)
      if (matcher(*child, hierarchy.front())) return {child.get(), child->Parent()};
    // The null match comes with the parent where the word would belong; mapCommand relies on this
    // to know where to attach.
    return {nullptr, &command};
  }
  for (const auto& child : children) {
    // Only the first child of that name is searched, even when nothing turns up below it.
    if (child->Name() == hierarchy.front()) {
      const std::vector<std::string> rest(hierarchy.begin() + 1, hierarchy.end());
      return findSubCommandByHierarchy(*child, rest, matcher);
    }
  }
  // A missing word before the last leaves no place to name, so both are null.
  return {nullptr, nullptr};
}

platform::Result<std::vector<std::string>> hierarchyFromMappedCommandPath(
    std::string_view mappedPath, Command& command) {
  Command* source = &command.Root();
  // An unknown path gives a null source. The climb below then ends at the tree's top without
  // meeting it, which leads to the error.
  if (!mappedPath.empty())
    source =
        findSubCommandByHierarchy(*source, hierarchyFromPath(mappedPath), matchOnCommandName).first;

  std::vector<std::string> names;
  Command* current = &command;
  while (current != source && current->HasParent()) {
    // The walk goes upwards, so each name goes in front: from `create` with the root as source,
    // "create" is added first, then "policy" before it.
    names.insert(names.begin(), current->Name());
    current = current->Parent();
  }
  if (current != source)
    return platform::Fail(fmt::format("fail to locate mapped command path '{}'", mappedPath));
  return names;
}

Command* getSourceCommandByPath(Command& root, std::string_view path) {
  const auto words = hierarchyFromPath(path);
  auto found = root.Find(words);
  if (!found) return nullptr;
  // The lookup stays at the root instead of failing when the root is not the tree's top or has
  // an argument rule; a first word that names no child still names no source.
  if (!words.empty() && found->command == &root) return nullptr;
  return found->command;
}

void updateCommandLevelMapEntries(Command& command, PluginDescriptor* descriptor) {
  if (!descriptor || descriptor->CommandMap.empty()) return;
  Command* root = command.Parent();
  if (!root) return;
  for (auto& entry : descriptor->CommandMap) {
    // Entries for the plugin root are left as they are.
    if (entry.SourceCommandPath.empty()) continue;
    const Command* source = getSourceCommandByPath(*root, entry.SourceCommandPath);
    if (!source) continue;
    // Only empty values are filled, so what the descriptor states itself takes precedence and a
    // second call does not overwrite it.
    if (entry.Aliases.empty()) entry.Aliases = source->aliases;
    if (entry.Description.empty()) entry.Description = source->short_help;
  }
}

std::shared_ptr<Command> deepCopy(const Command& command) {
  auto copy = command.ShallowCopy();
  // The shallow copy still lists the source's own children; this replaces them with copies.
  cloneChildCommands(*copy);
  return copy;
}

void cloneChildCommands(Command& command) {
  for (const auto& child : command.Children()) {
    auto copy = child->ShallowCopy();
    cloneChildCommands(*copy);
    Command* parent = child->Parent();
    // Detaching from the copy clears the child's parent reference, which still belongs to the
    // source; re-attaching it to the source restores that reference.
    command.RemoveCommand(child);
    command.AddCommand(copy);
    // When the command is itself the children's parent there is no other tree to repair, and the
    // originals are simply replaced.
    if (parent && parent != &command) {
      parent->RemoveCommand(child);
      parent->AddCommand(child);
    }
    // Without this the copy would go on using the source's help command instead of its own.
    if (child->use == "help [command]") command.SetHelpCommand(copy);
  }
}

void mapCommand(Command& hostRoot, std::shared_ptr<Command> command, const CommandMapEntry* entry) {
  if (!command || !entry || entry->DestinationCommandPath.empty()) return;
  const auto hierarchy = hierarchyFromPath(entry->DestinationCommandPath);
  // Looks up ever longer prefixes. For "ops secret" the first pass creates `ops` if it is missing,
  // and the second finds `ops` as the parent and attaches the command there. A path of only white
  // space has no words, so nothing happens.
  for (std::size_t i = 1; i <= hierarchy.size(); ++i) {
    const std::vector<std::string> prefix(hierarchy.begin(),
                                          hierarchy.begin() + static_cast<long>(i));
    auto [found, parent] = findSubCommandByHierarchy(hostRoot, prefix, matchOnCommandName);
    if (!parent) return;
    // At the last word an existing command means the destination is taken: nothing is attached.
    if (found) continue;
    const std::string& word = hierarchy[i - 1];
    if (i < hierarchy.size()) {
      parent->AddCommand(std::make_shared<Command>(word));
      continue;
    }
    // A command hidden in the plugin's own tree is still shown at its destination.
    command->hidden = false;
    if (!entry->Description.empty()) command->short_help = entry->Description;
    if (!entry->Aliases.empty()) {
      // Replaces the source's aliases: destination word "secret" with alias "s" gives "secret",
      // "s".
      command->aliases = {word};
      command->aliases.insert(command->aliases.end(), entry->Aliases.begin(), entry->Aliases.end());
    }
    command->use = word;
    parent->AddCommand(command);
  }
}

void rebuildQelCommandTree(Command& hostRoot, std::shared_ptr<Command> PluginRoot,
                           PluginDescriptor* descriptor) {
  if (!PluginRoot) return;
  // Attached before the mappings, so the plugin root's own name already counts as taken for them.
  hostRoot.AddCommand(PluginRoot);
  if (!descriptor || descriptor->CommandMap.empty()) return;

  // Deeper paths of a branch come before their ancestors, the plugin root's entry last.
  std::stable_sort(descriptor->CommandMap.begin(), descriptor->CommandMap.end(),
                   [](const CommandMapEntry& a, const CommandMapEntry& b) {
                     // Descending text order puts "policy create" before "policy" and an empty
                     // path last. The sort reorders the caller's descriptor, and of two entries
                     // with one destination the first in this order gets it.
                     return a.SourceCommandPath > b.SourceCommandPath;
                   });
  for (const auto& entry : descriptor->CommandMap) {
    Command* source =
        findSubCommandByHierarchy(*PluginRoot, hierarchyFromPath(entry.SourceCommandPath),
                                  matchOnCommandName)
            .first;
    // A source path that names no command of the plugin has nothing to show at its destination.
    if (!source) continue;
    mapCommand(hostRoot, deepCopy(*source), &entry);
    // Happens even when the destination was taken and mapCommand attached nothing.
    if (source == PluginRoot.get()) PluginRoot->hidden = true;
  }
}

}  // namespace pluginruntime::plugin
