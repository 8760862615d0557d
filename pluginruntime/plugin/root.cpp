#include "pluginruntime/plugin/root.h"

#include "pluginruntime/component/styling.h"
#include "pluginruntime/plugin/builtins.h"
#include "pluginruntime/plugin/usage.h"

namespace pluginruntime::plugin {

using platform::cli::Command;

const TemplateFuncs& TemplateFunctions() {
  static const TemplateFuncs table{
      .printHelp = [](Command& command) { return printHelp(command); },
      .rpad = [](std::string_view text, int width) { return component::Rpad(text, width); },
      .bold = [](std::string_view text) { return component::Bold(text); },
      .underline = [](std::string_view text) { return component::Underline(text); },
      .trimTrailingWhitespaces =
          [](std::string_view text) { return component::TrimRightSpace(text); },
      .beginsWith = [](std::string_view text,
                       std::string_view prefix) { return component::BeginsWith(text, prefix); },
  };
  return table;
}

namespace {
// The table exists from start-up on, like the rest of the runtime's process-wide state.
[[maybe_unused]] const TemplateFuncs& startup_table = TemplateFunctions();
}  // namespace

std::string getPluginInvokedAs(const PluginDescriptor& descriptor) {
  std::string invokedAs = descriptor.Name;
  // There is no break on a match: with root entries to "a" and then "b", the result is "b".
  for (const CommandMapEntry& entry : descriptor.CommandMap) {
    if (entry.SourceCommandPath.empty()) invokedAs = entry.DestinationCommandPath;
  }
  return invokedAs;
}

std::shared_ptr<Command> newRootCmd(PluginDescriptor& descriptor) {
  std::string invokedAs = getPluginInvokedAs(descriptor);
  auto root = std::make_shared<Command>(descriptor.Name, descriptor.Description);
  root->aliases = descriptor.Aliases;
  root->disable_auto_gen_tag = true;
  root->completion_options.hidden_default_cmd = true;
  root->annotations = {{std::string(platform::cli::kCommandDisplayNameAnnotation), invokedAs}};
  // Every command below inherits the help layout through the root's usage function.
  root->SetUsageFunc([](Command& command) { return TemplateFunctions().printHelp(command); });
  root->AddCommand(NewDescribeCmd(descriptor.Description));
  root->AddCommand(NewVersionCmd(descriptor.Version));
  root->AddCommand(NewInfoCmd(&descriptor));
  return root;
}

void propagateTargetAnnotation(Command& command) {
  static constexpr std::string_view kTarget = "target";
  if (Command* parent = command.Parent(); parent != nullptr) {
    auto inherited = parent->annotations.find(std::string(kTarget));
    if (inherited != parent->annotations.end() &&
        !command.annotations.contains(std::string(kTarget))) {
      command.annotations.emplace(kTarget, inherited->second);
    }
  }
  for (const auto& child : command.Children()) propagateTargetAnnotation(*child);
}

}  // namespace pluginruntime::plugin
