/*
 * Builds the hidden lint command once and hands the same shared instance to every caller; running
 * it checks the tree it hangs in and turns findings into a failed result.
 */
#include <fmt/format.h>

#include "pluginruntime/plugin/builtins.h"
#include "pluginruntime/plugin/lint/lint.h"

namespace pluginruntime::plugin {

using platform::cli::Command;

namespace {

std::shared_ptr<Command> BuildLintCmd() {
  auto command = std::make_shared<Command>("lint", "Lint the command structure");
  command->long_help =
      "Lint this command's full flag and cmd tree. The cmd or flag will be skipped when annotated "
      "with 'no-lint'";
  command->hidden = true;
  command->silence_usage = true;
  command->run = [](Command& cmd, const std::vector<std::string>&) -> platform::Result<void> {
    auto runner = lint::NewCommandLinter(cmd);
    if (!runner) return platform::Fail(runner.error());
    // A passing run ends here and prints nothing; table and separator follow only when something
    // was found.
    if (runner->Run()) return {};
    runner->Output();
    return platform::Fail(fmt::format("{} command linting failed", platform::cli::kFrameworkName));
  };
  return command;
}

// The record exists from start-up on, like the rest of the runtime's process-wide state.
[[maybe_unused]] const std::shared_ptr<Command> startup_lint = LintCmd();

}  // namespace

std::shared_ptr<Command> LintCmd() {
  // Built on the first call, so it is ready even when that call comes from the initializer above.
  static const std::shared_ptr<Command> command = BuildLintCmd();
  return command;
}

}  // namespace pluginruntime::plugin
