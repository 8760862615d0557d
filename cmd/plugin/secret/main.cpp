// The `secret` plugin executable: a descriptor, the plugin runtime's root command and the plugin's
// own command tree; the exit status is 0 on success and 1 on any returned error (or the status
// the error asks for: `diff` has its own), or when memory runs out.
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "cmd/plugin/secret/commands.h"
#include "cmd/plugin/secret/completion.h"
#include "platform/sys/startup.h"
#include "pluginruntime/component/styling.h"
#include "pluginruntime/log/log.h"
#include "pluginruntime/plugin/buildinfo/buildinfo.h"
#include "pluginruntime/plugin/plugin.h"

namespace {

// What the process is doing, for the out-of-memory message: set before anything large is held,
// so naming it needs no memory when memory is gone.
std::string running = "starting secret";

int run(int argc, char** argv) {
  namespace log = pluginruntime::log;
  namespace plugin = pluginruntime::plugin;
  log::Init();
  pluginruntime::component::NewColorizer();

  plugin::PluginDescriptor descriptor;
  descriptor.Name = "secret";
  descriptor.Description = "Secret Store Plugin for QEL CLI";
  descriptor.Version = plugin::buildinfo::Version;
  descriptor.BuildSHA = plugin::buildinfo::SHA;
  descriptor.Group = "Manage";

  // Flags are registered in this order, so the shared output variable's last default is that of
  // the secret list command.
  auto policy = secret::NewPolicyCmd();
  auto role = secret::NewRoleCmd();
  auto secrets = secret::NewSecretCmds();

  auto created = plugin::NewPlugin(descriptor);
  if (!created) log::Fatal(created.error(), "");
  plugin::Plugin& p = **created;
  p.AddCommands({secrets.create, secrets.get, secrets.list, secrets.update, secrets.remove,
                 secrets.apply, secrets.diff, role, policy});
  p.Cmd->persistent_pre_run = [](platform::cli::Command& command,
                                 const std::vector<std::string>& args) {
    running = "running " + command.CommandPath();
    return secret::ApplyVerbosity(command, args);
  };
  secret::RegisterCompletions(*p.Cmd);

  std::vector<std::string> args = platform::sys::CommandLineArguments(argc, argv);
  auto result = p.Execute(args);
  if (result) return 0;
  return result.error().exit_status() != 0 ? result.error().exit_status() : 1;
}

}  // namespace

int main(int argc, char** argv) {
  platform::sys::PrepareStandardStreams();
  // Everything the command held is released on the way here, and what it printed stays printed.
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fflush(stdout);
    std::fprintf(stderr, "Error: out of memory while %s\n", running.c_str());
    return 1;
  }
}
