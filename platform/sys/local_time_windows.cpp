#include "platform/sys/local_time.h"

namespace platform::sys {

std::optional<LocalTime> ToLocalTime(std::time_t when) {
  LocalTime local;
  if (::localtime_s(&local.fields, &when) != 0) return std::nullopt;
  // The same fields read as UTC differ from `when` by the zone's offset.
  std::tm fields = local.fields;
  const std::time_t as_utc = ::_mkgmtime(&fields);
  if (as_utc == static_cast<std::time_t>(-1)) return std::nullopt;
  local.utc_offset_seconds = static_cast<long>(as_utc - when);
  return local;
}

}  // namespace platform::sys
