// Terminal detection.
#pragma once

namespace platform::sys {

// Whether the process's standard output is a terminal (console).
bool StdoutIsTerminal();

// Whether the process's standard input is a terminal (console) a person can type into.
bool StdinIsTerminal();

}  // namespace platform::sys
