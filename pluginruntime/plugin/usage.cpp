#include "pluginruntime/plugin/usage.h"

#include "platform/text/text.h"
#include "pluginruntime/component/styling.h"

namespace pluginruntime::plugin {

namespace {

using component::Bold;
using component::Rpad;

// Every use line names the host CLI first, as the user types it.
constexpr const char* kHostPrefix = "  qel";

// A flag listing without its trailing blanks; its final line feed stays, so the next section's
// leading newline leaves an empty line.
std::string TrimFlagListing(std::string_view listing) {
  return std::string(platform::text::TrimRightSpace(listing)) + "\n";
}

std::string section(std::string_view title) {
  std::string text = "\n";
  text += Bold(title);
  text += '\n';
  return text;
}

bool IsMapped(const std::optional<InvocationContext>& context) {
  return context && !context->MappedSourceCommandPath().empty();
}

std::string AvailableCommands(Command& command) {
  std::string out = section("Available Commands:");
  for (const auto& child : command.Children())
    if (child->IsAvailableCommand())
      out += "  " + Rpad(child->Name(), child->NamePadding()) + " " + child->short_help + "\n";
  return out;
}

std::string AdditionalHelpTopics(Command& command) {
  std::string out = section("Additional help topics:");
  for (const auto& child : command.Children())
    if (child->IsAdditionalHelpTopicCommand())
      out += "  " + Rpad(child->CommandPath(), child->CommandPathPadding()) + " " +
             child->short_help + "\n";
  return out;
}

}  // namespace

std::string printHelp(Command& command) {
  std::string out = formatUsageHelpSection(command);
  if (!command.aliases.empty())
    out += section("Aliases:") + "  " + aliasesWithMappedName(command) + "\n";
  if (command.HasExample()) out += section("Examples:") + "  " + command.example + "\n";
  if (command.HasAvailableSubCommands()) out += AvailableCommands(command);
  if (command.HasAvailableLocalFlags())
    out += section("Flags:") + TrimFlagListing(command.LocalFlags().FlagUsages());
  if (command.HasAvailableInheritedFlags())
    out += section("Global Flags:") + TrimFlagListing(command.InheritedFlags().FlagUsages());
  if (command.HasHelpSubCommands()) out += AdditionalHelpTopics(command);
  out += formatHelpFooter(command);
  return out;
}

std::string formatUsageHelpSection(Command& command) {
  const auto context = GetInvocationContext();
  std::string out = Bold("Usage:") + "\n";
  if (command.Runnable())
    out += buildInvocationString({kHostPrefix, useLineEx(command, context)}) + "\n";
  if (command.HasAvailableSubCommands()) {
    if (command.Runnable()) out += "\n";
    out +=
        buildInvocationString({kHostPrefix, commandPathEx(command, context), "[command]"}) + "\n";
  }
  return out;
}

std::string useLineEx(Command& command, const std::optional<InvocationContext>& context) {
  if (!IsMapped(context)) return command.UseLine();
  auto names = hierarchyFromMappedCommandPath(context->MappedSourceCommandPath(), command);
  if (!names) return context->CLIInvocationString();
  // The mapped line names the command as the user typed it, so no " [flags]" is added.
  if (!names->empty()) {
    if (command.use.starts_with(names->back())) names->back() = command.use;
    std::string line = context->CLIInvocationString();
    for (const auto& name : *names) line += " " + name;
    return line;
  }
  const std::string name = command.Name();
  if (command.use.starts_with(name))
    return context->CLIInvocationString() + command.use.substr(name.size());
  return context->CLIInvocationString();
}

std::string commandPathEx(Command& command, const std::optional<InvocationContext>& context) {
  if (IsMapped(context)) return context->CLIInvocationString();
  return command.CommandPath();
}

std::string aliasesWithMappedName(Command& command) {
  std::string leading = command.Name();
  const auto display =
      command.annotations.find(std::string(platform::cli::kCommandDisplayNameAnnotation));
  if (display != command.annotations.end()) {
    leading = display->second;
  } else if (const auto context = GetInvocationContext(); IsMapped(context)) {
    const auto names = hierarchyFromMappedCommandPath(context->MappedSourceCommandPath(), command);
    if (names && names->empty()) leading = context->InvokedCommandName();
  }
  std::string out = leading;
  for (const auto& alias : command.aliases) out += ", " + alias;
  return out;
}

std::string formatHelpFooter(Command& command) {
  if (!command.HasAvailableSubCommands()) return {};
  const auto context = GetInvocationContext();
  // A display name that already starts with the host's name needs no second "qel".
  const std::string opening = command.CommandPath().starts_with("qel ") ? "Use \"" : "Use \"qel";
  std::string footer = "\n";
  footer += buildInvocationString({opening, commandPathEx(command, context),
                                   "[command] --help\" for more information about a command.\n"});
  return footer;
}

}  // namespace pluginruntime::plugin
