// What Wine's processes are doing: a listing taken while a run of the Windows build under Wine
// has not ended, so that a hang shows where it is (which programs are up, what they wait in, and
// where their standard streams lead).
#pragma once

#include <string>

namespace e2e {

// One line per process whose command line names Wine or a Windows program: pid, parent, state,
// kernel wait channel, command line and its standard streams.
std::string WineProcessSnapshot();

}  // namespace e2e
