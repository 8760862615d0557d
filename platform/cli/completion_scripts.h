// The scripts the `completion` command prints: each loads completion of a program into one shell.
#pragma once

#include <string>
#include <string_view>

namespace platform::cli {

// The script that loads completion of `program` into `shell` ("bash", "zsh", "fish",
// "powershell"); empty for another shell.
std::string CompletionScript(std::string_view shell, std::string_view program, bool descriptions);

}  // namespace platform::cli
