// Local time of day, for timestamps.
#pragma once

#include <ctime>
#include <optional>

namespace platform::sys {

struct LocalTime {
  std::tm fields{};
  long utc_offset_seconds = 0;  // east of UTC is positive
};

// The local time of `when` and its offset from UTC; nullopt when it cannot be computed.
std::optional<LocalTime> ToLocalTime(std::time_t when);

}  // namespace platform::sys
