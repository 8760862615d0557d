// What the program sets up before it reads its arguments or writes anything.
#pragma once

#include <string>
#include <vector>

namespace platform::sys {

// Opens closed standard descriptors on the null device (OpenClosedStandardDescriptors), and makes
// standard output and standard error pass bytes unchanged: on Windows the C runtime would
// otherwise turn each "\n" into "\r\n".
void PrepareStandardStreams();

// The command-line arguments after the program name, as UTF-8 (on Windows read from the wide
// command line, since main's argv is in the ANSI code page).
std::vector<std::string> CommandLineArguments(int argc, char** argv);

}  // namespace platform::sys
