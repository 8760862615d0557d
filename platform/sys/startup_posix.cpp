/*
 * Prepares the standard streams and hands over the arguments on POSIX, where argv's bytes pass
 * unchanged.
 */
#include "platform/sys/startup.h"

#include "platform/sys/standard_output.h"

namespace platform::sys {

void PrepareStandardStreams() { OpenClosedStandardDescriptors(); }

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  // With argc 0 the range would start past its end, hence the test.
  return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}

}  // namespace platform::sys
