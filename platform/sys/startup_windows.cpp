#include "platform/sys/startup.h"

#include "platform/sys/windows_api.h"
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>

#include "platform/sys/standard_output.h"
#include "platform/sys/windows_util.h"

namespace platform::sys {

void PrepareStandardStreams() {
  OpenClosedStandardDescriptors();
  ::_setmode(::_fileno(stdout), _O_BINARY);
  ::_setmode(::_fileno(stderr), _O_BINARY);
}

namespace {

// Some start-up messages are written by static initialisers (the log level check), before main
// runs: the streams are switched first.
struct BinaryStreamsAtStart {
  BinaryStreamsAtStart() { PrepareStandardStreams(); }
};
BinaryStreamsAtStart binary_streams_at_start __attribute__((init_priority(101)));

}  // namespace

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr)
    return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) args.push_back(windows::Narrow(wide[i]));
  ::LocalFree(wide);
  return args;
}

}  // namespace platform::sys
