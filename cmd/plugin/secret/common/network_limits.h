// The time limits of network waits, which a user on a slow link (or a test) may change through
// one environment variable.
#pragma once

#include <optional>
#include <string_view>

#include "platform/errors/errors.h"
#include "platform/http/client.h"

namespace secret {

// Not QEL_-prefixed: that prefix belongs to the host CLI.
inline constexpr const char* kNetworkLimitsVariable = "SECRET_NETWORK_LIMITS";

// Applies a setting such as "connect=10s,min-rate=512,rate-window=2m" to the limits:
// comma-separated key=value pairs, each key at most once, any of them left out keeps its value.
//   connect      time for name resolution, the connection and the TLS handshake
//   min-rate     bytes a second a transfer must average over each rate window (at least 1)
//   rate-window  the span over which that average is taken
// Durations are a positive whole number with "ms", "s" or "m". An empty or unset setting changes
// nothing. A malformed one fails with "invalid SECRET_NETWORK_LIMITS "<setting>": <reason>".
platform::Result<void> ApplyNetworkLimits(platform::http::TransferLimits& limits,
                                          std::optional<std::string_view> setting);

}  // namespace secret
