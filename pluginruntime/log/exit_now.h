// Ending the process from the logging package's fatal paths.
#pragma once

namespace pluginruntime::log::internal {

// Flushes the C streams and ends the process with `status` at once: no destructors or exit
// handlers run, so nothing else reaches the user after the fatal line.
[[noreturn]] void ExitNow(int status);

}  // namespace pluginruntime::log::internal
