/*
 * Counts the usable cores from the process's affinity mask, once, and keeps the number.
 */
#include <algorithm>
#include <bit>
#include <cstdint>

#include "platform/sys/threads.h"
#include "platform/sys/windows_api.h"

namespace platform::sys {

std::size_t UsableCores() {
  static const std::size_t cores = [] {
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    // The mask covers the process's processor group: at most 64 processors.
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
      // One set bit is one processor: a mask of 0xF gives 4.
      return static_cast<std::size_t>(std::popcount(static_cast<std::uint64_t>(process)));
    }
    // hardware_concurrency may return 0; HelperThreads subtracts 1 from this unsigned count, which
    // would then wrap around.
    return static_cast<std::size_t>(std::max(1u, std::thread::hardware_concurrency()));
  }();
  return cores;
}

}  // namespace platform::sys
