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
// The hidden `__complete [command-line]` command (alias `__completeNoDesc`), invoked as
// `called_as`: `<words...> <partial>` prints the candidates on the output stream, one a line, then
// ":<directive>"; "Completion ended with directive: ..." goes to the error stream, after a
// "[Debug] [Error] ..." line when the command line cannot be completed.
std::shared_ptr<Command> NewCompletionRequestCommand(std::string_view called_as);
// The `completion` command with `bash`, `zsh`, `fish` and `powershell` below it.
std::shared_ptr<Command> NewCompletionCommand(Command& root);
// Candidates of the `help` command: subcommands of the command its arguments name.
Completions HelpTopicCompletions(Command& help, const std::vector<std::string>& args,
                                 std::string_view partial);

// What completing a command line found: the candidates, or why there are none.
struct CompletionAnswer {
  Completions completions;
  std::string error;  // empty when the command line could be read
};

// Completes `partial` after `words` (the command line without the program and request words).
CompletionAnswer ComputeCompletions(Command& root, const std::vector<std::string>& words,
                                    std::string partial);

}  // namespace platform::cli
