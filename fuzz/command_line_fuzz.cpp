// The command line over the plugin's own tree, built as the executable builds it: lookup, flag
// parsing, argument rules, required flags, help, suggestions and shell completion. Handlers are
// replaced by ones that do nothing, so no input reaches a file, the configuration or the network;
// completion finds no configuration (QEL_CONFIG names a missing file) and offers no names, and
// only lists the folders that a partial -f of apply and diff names.
// An input is the command line's words separated by NUL bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "cmd/plugin/secret/commands.h"
#include "cmd/plugin/secret/completion.h"
#include "fuzz/fuzz_support.h"
#include "platform/cli/command.h"
#include "pluginruntime/component/styling.h"
#include "pluginruntime/log/log.h"
#include "pluginruntime/plugin/plugin.h"

namespace {

namespace cli = platform::cli;
namespace plugin = pluginruntime::plugin;

void StubHandlers(cli::Command& command) {
  if (command.run)
    command.run = [](cli::Command&, const std::vector<std::string>&) -> platform::Result<void> {
      return {};
    };
  for (const auto& child : command.Children()) StubHandlers(*child);
}

std::vector<std::string> Words(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> words;
  std::string word;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      words.push_back(std::move(word));
      word.clear();
    } else {
      word.push_back(static_cast<char>(data[i]));
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ::setenv("HOME", fuzz::ScratchDir().c_str(), 1);
  ::setenv("QEL_CONFIG", (fuzz::ScratchDir() + "/missing/config.yaml").c_str(), 1);
  ::setenv("NO_COLOR", "1", 1);
  pluginruntime::log::Init();
  pluginruntime::component::NewColorizer();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A fresh tree for every input: flag values and the commands Execute adds would otherwise carry
  // over from one input to the next.
  plugin::PluginDescriptor descriptor;
  descriptor.Name = "secret";
  descriptor.Description = "Secret Store Plugin for QEL CLI";
  descriptor.Version = "v9.1.1";
  descriptor.BuildSHA = "baa1997";
  descriptor.Group = "Manage";
  auto policy = secret::NewPolicyCmd();
  auto role = secret::NewRoleCmd();
  auto secrets = secret::NewSecretCmds();
  auto created = plugin::NewPlugin(descriptor);
  if (!created) fuzz::Broken("the plugin cannot be built", created.error().text());
  plugin::Plugin& p = **created;
  p.AddCommands({secrets.create, secrets.get, secrets.list, secrets.update, secrets.remove,
                 secrets.apply, secrets.diff, role, policy});
  p.Cmd->persistent_pre_run = secret::ApplyVerbosity;
  secret::RegisterCompletions(*p.Cmd);
  StubHandlers(*p.Cmd);

  std::ostringstream out;
  std::ostringstream err;
  p.Cmd->SetOut(&out);
  p.Cmd->SetErr(&err);
  (void)p.Execute(Words(data, size));
  pluginruntime::log::SetVerbosity(0);
  return 0;
}
