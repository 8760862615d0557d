// Completion machinery used by Command; not part of the public interface.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cli/command.h"

namespace platform::cli {

// Names of the hidden request commands: with and without descriptions.
inline constexpr std::string_view kCompleteCommand = "__complete";
inline constexpr std::string_view kCompleteNoDescCommand = "__completeNoDesc";

bool IsCompletionRequest(std::string_view word);
// Runs `__complete <words...> <partial>`: candidates on the output stream, one a line, then
// ":<directive>"; "Completion ended with directive: ..." on the error stream.
Result<void> RunCompletionRequest(Command& root, const std::vector<std::string>& args);
// The `completion` command with `bash`, `zsh`, `fish` and `powershell` below it.
std::shared_ptr<Command> NewCompletionCommand(Command& root);
// Candidates of the `help` command: subcommands of the command its arguments name.
Completions HelpTopicCompletions(Command& help, const std::vector<std::string>& args,
                                 std::string_view partial);
// The script that loads completion of `program` into `shell` ("bash", "zsh", "fish",
// "powershell"); empty for another shell.
std::string CompletionScript(std::string_view shell, std::string_view program, bool descriptions);

// The door through which completion reads what a command keeps to itself.
class CompletionRunner {
 public:
  static Completions Compute(Command& root, const std::vector<std::string>& words,
                             std::string partial);
  static FlagSet EffectiveFlags(const Command& command) { return command.EffectiveFlags(); }
};

}  // namespace platform::cli
