#include <fmt/format.h>

#include "platform/cli/markdown.h"
#include "platform/sys/files.h"
#include "platform/text/text.h"
#include "pluginruntime/plugin/builtins.h"
#include "pluginruntime/plugin/invoke_context.h"

namespace pluginruntime::plugin {

using platform::cli::Command;

std::string docsDir;

namespace {

constexpr std::string_view kDefaultDocsDir = "docs/cli/commands";

// The directory must exist already: it is never created.
platform::Result<void> CheckDocsDir(const std::string& dir) {
  std::string message = fmt::format(
      "error reading docs output directory '{}', make sure directory exists or provide docs output "
      "directory as input value to '--docs-dir' flag",
      dir);
  auto info = platform::sys::Stat(dir);
  if (!info) return platform::Wrap(std::move(message), info.error());
  if (info->kind != platform::sys::FileKind::Directory) return platform::Fail(std::move(message));
  return {};
}

// Pages link to each other by file name; every page of the host CLI's tree begins with "qel".
std::string QelLink(const std::string& target) {
  if (target.starts_with("qel")) return target;
  return "qel_" + target;
}

// The host CLI's root the plugin's tree is placed below. The plugin root stays attached to it
// for the rest of the run, so it is kept alive until the process ends; a new run replaces it.
std::shared_ptr<Command>& DocumentationRoot() {
  static std::shared_ptr<Command> root;
  return root;
}

platform::Result<void> GenerateDocs(Command& cmd, PluginDescriptor* descriptor) {
  if (docsDir.empty()) docsDir = kDefaultDocsDir;
  if (auto checked = CheckDocsDir(docsDir); !checked) return checked;

  std::shared_ptr<Command> PluginRoot = cmd.Parent() != nullptr ? cmd.Parent()->Shared() : nullptr;
  if (!PluginRoot)
    return platform::Fail("generate-docs is not attached to a plugin's root command");

  // Releasing an earlier root first detaches the plugin root from it.
  DocumentationRoot().reset();
  auto docRoot = std::make_shared<Command>("qel", "The main QEL CLI");
  docRoot->disable_auto_gen_tag = true;
  DocumentationRoot() = docRoot;

  rebuildQelCommandTree(*docRoot, PluginRoot, descriptor);
  auto generated = platform::cli::GenMarkdownTree(
      *docRoot, docsDir, [](const std::string&) { return std::string(); }, QelLink);
  if (!generated) {
    return platform::Fail(
        fmt::format("error generating docs {}", platform::text::Quote(generated.error().text())));
  }
  return {};
}

}  // namespace

std::shared_ptr<Command> NewGenerateDocsCmd(PluginDescriptor* descriptor) {
  auto command = std::make_shared<Command>(
      "generate-docs", "Generate the command-line reference documentation for all subcommands");
  command->hidden = true;
  command->Flags().StringVarP(&docsDir, "docs-dir", "d", kDefaultDocsDir,
                              "destination for docs output");
  command->run = [descriptor](Command& cmd, const std::vector<std::string>&) {
    return GenerateDocs(cmd, descriptor);
  };
  return command;
}

}  // namespace pluginruntime::plugin
