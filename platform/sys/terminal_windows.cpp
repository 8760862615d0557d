#include "platform/sys/terminal.h"

#include "platform/sys/windows_api.h"

namespace platform::sys {

// A console answers GetConsoleMode; pipes, files and terminal emulators' pipes do not.
bool StdoutIsTerminal() {
  HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  return out != nullptr && out != INVALID_HANDLE_VALUE && ::GetConsoleMode(out, &mode) != 0;
}

}  // namespace platform::sys
