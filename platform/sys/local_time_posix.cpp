/*
 * Lets localtime_r fill the fields and tm_gmtoff, already seconds east of UTC: 3600 for UTC+1.
 */
#include "platform/sys/local_time.h"

namespace platform::sys {

std::optional<LocalTime> ToLocalTime(std::time_t when) {
  LocalTime local;
  if (::localtime_r(&when, &local.fields) == nullptr) return std::nullopt;
  local.utc_offset_seconds = local.fields.tm_gmtoff;
  return local;
}

}  // namespace platform::sys
