// Windows command lines: a child process receives one string, which its C runtime splits back
// into arguments by the Microsoft C rules. Pure text work, so it is tested on every system.
#pragma once

#include <string>
#include <vector>

namespace platform::sys {

// Quotes each argument so that the Microsoft C runtime's parser gives it back unchanged, and
// joins them with blanks.
std::string WindowsCommandLine(const std::vector<std::string>& argv);

}  // namespace platform::sys
