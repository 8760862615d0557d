/*
 * Answers both questions with isatty, which returns 1 for a terminal.
 */
#include "platform/sys/terminal.h"

#include <unistd.h>

namespace platform::sys {

bool StdoutIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

bool StdinIsTerminal() { return isatty(STDIN_FILENO) == 1; }

}  // namespace platform::sys
