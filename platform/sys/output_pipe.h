// The pipe behind standard output.
#pragma once

namespace platform::sys {

// When standard output is a pipe, asks for a larger one (1 MiB), so that a large output reaches
// its reader in a few large steps rather than in many small ones, each waking the reader and the
// writer in turn. Best effort: nothing happens for a file or a terminal, where the system refuses
// (a lower limit for unprivileged users), or where it offers no such request.
void WidenStdoutPipe();

}  // namespace platform::sys
