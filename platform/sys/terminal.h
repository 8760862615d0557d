// Terminal detection.
#pragma once

namespace platform::sys {

// Whether the process's standard output is a terminal (console).
bool StdoutIsTerminal();

}  // namespace platform::sys
