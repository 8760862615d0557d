// Shell completion of the plugin's own commands: values of --output and --file, names of the
// stored objects for get and delete, and how to load the completion scripts.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "cmd/plugin/secret/common/kinds.h"
#include "platform/cli/command.h"
#include "platform/cli/completion.h"

namespace secret {

// Longest wait on the configuration lock, and on a credential plugin and the service for the list
// request: a shell waits on completion with the user watching.
inline constexpr std::chrono::milliseconds kCompletionLockTimeLimit{2'000};
inline constexpr std::chrono::milliseconds kCompletionRequestTimeLimit{3'000};

// Registers completion on the built tree below `root` (after AddCommands, before Execute).
void RegisterCompletions(platform::cli::Command& root);

// Candidates for the name argument of get and delete: the names in the kind's list answer that
// begin with the partial word. Any failure offers nothing, with the error directive.
platform::cli::Completions ObjectNameCompletions(const ObjectKind& kind,
                                                 const std::vector<std::string>& args,
                                                 std::string_view partial);

}  // namespace secret
