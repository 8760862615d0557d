#include "pluginruntime/plugin/plugin.h"

#include <ostream>

#include "platform/cli/flags.h"
#include "platform/sys/standard_output.h"
#include "pluginruntime/plugin/builtins.h"
#include "pluginruntime/plugin/root.h"

namespace pluginruntime::plugin {

std::int32_t verbosity = 0;

namespace {

// --verbose: a 32-bit integer as the framework reads one, and never below 0, which would hide
// everything, the command's output and its failures included.
class VerbosityValue final : public platform::cli::FlagValue {
 public:
  explicit VerbosityValue(std::int32_t* target) : target_(target) { *target_ = 0; }
  platform::Result<void> Set(std::string_view text) override {
    auto parsed = platform::cli::ParseInt32(text);
    if (!parsed) return platform::Fail(parsed.error());
    if (*parsed < 0) return platform::Fail("must be 0 or more");
    *target_ = *parsed;
    return {};
  }
  std::string String() const override { return std::to_string(*target_); }
  std::string_view Type() const override { return "int32"; }
  bool IsZero(std::string_view default_text) const override { return default_text == "0"; }

 private:
  std::int32_t* target_;
};

}  // namespace

platform::Result<std::unique_ptr<Plugin>> NewPlugin(PluginDescriptor& descriptor) {
  ApplyDefaultConfig(descriptor);
  if (auto valid = ValidatePlugin(descriptor); !valid) {
    return platform::Wrap("invalid PluginDescriptor specified", valid.error());
  }
  auto plugin = std::make_unique<Plugin>();
  plugin->Cmd = newRootCmd(descriptor);
  plugin->Cmd->AddCommand(LintCmd());
  plugin->Cmd->AddCommand(NewGenerateDocsCmd(&descriptor));
  plugin->Cmd->AddCommand(NewPostInstallCmd(&descriptor));
  platform::cli::FlagSet& persistent = plugin->Cmd->PersistentFlags();
  persistent.Int32Var(&verbosity, "verbose", 0,
                      "Sets the log level between 0 to 9 for this command invocation.");
  persistent.Lookup("verbose")->value = std::make_shared<VerbosityValue>(&verbosity);
  // Every writer of the tree's output (help, usage, completion, the built-in commands) goes
  // through the one sink that keeps a failed write.
  plugin->Cmd->SetOut(&platform::sys::StandardOutputStream());
  return plugin;
}

void Plugin::AddCommands(const std::vector<std::shared_ptr<platform::cli::Command>>& commands) {
  for (const auto& command : commands) Cmd->AddCommand(command);
}

platform::Result<void> Plugin::Execute(const std::vector<std::string>& args) {
  propagateTargetAnnotation(*Cmd);
  auto result = Cmd->Execute(args);
  // Output that never arrived is a failure, whatever the command made of it: a script must not
  // take a lost answer, or a change it could not be told of, for a success.
  // A command with an exit status of its own for failures (diff) keeps it.
  if (auto lost = platform::sys::StandardOutputFailure()) {
    Cmd->ErrOrStderr() << "Error: " << lost->text() << '\n';
    const int status = result ? 0 : result.error().exit_status();
    return platform::Fail(platform::Error::Reported(lost->text()).WithExitStatus(status));
  }
  return result;
}

}  // namespace pluginruntime::plugin
