#include "platform/sys/terminal.h"

#include "platform/sys/windows_api.h"

namespace platform::sys {

// A console answers GetConsoleMode; pipes, files and terminal emulators' pipes do not.
namespace {

bool IsConsole(DWORD which) {
  HANDLE handle = ::GetStdHandle(which);
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
         ::GetConsoleMode(handle, &mode) != 0;
}

}  // namespace

bool StdoutIsTerminal() { return IsConsole(STD_OUTPUT_HANDLE); }

bool StdinIsTerminal() { return IsConsole(STD_INPUT_HANDLE); }

}  // namespace platform::sys
