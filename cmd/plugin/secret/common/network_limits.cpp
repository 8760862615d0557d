/*
 * Parses the comma-separated setting that overrides the network time limits. ApplyNetworkLimits
 * walks the pairs from left to right and hands the values to ParseDuration or ParseCount. Changes
 * gather in a copy that replaces the caller's limits only after the whole text has been accepted,
 * so a malformed setting has no partial effect.
 */
#include "cmd/plugin/secret/common/network_limits.h"

#include <fmt/format.h>

#include <charconv>
#include <chrono>
#include <cstdint>
#include <set>
#include <string>

#include "platform/text/text.h"

namespace secret {

using platform::Fail;
using platform::Result;

namespace {

// A whole number with no sign, or nothing when the text is not one (or is too large).
std::optional<std::uint64_t> ParseCount(std::string_view text) {
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Parsing must consume the whole text, so "1k" is refused although it starts with a number. A
  // leading minus or plus is refused as well, since from_chars accepts neither for an unsigned
  // type.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

Result<std::chrono::milliseconds> ParseDuration(std::string_view key, std::string_view text) {
  std::uint64_t scale = 0;
  std::string_view number = text;
  // "ms" has to be tested before "s" and "m": "500ms" also ends in "s" and would otherwise leave
  // "500m", which is no number.
  if (text.ends_with("ms")) {
    scale = 1;
    number.remove_suffix(2);
  } else if (text.ends_with("s")) {
    scale = 1000;
    number.remove_suffix(1);
  } else if (text.ends_with("m")) {
    scale = 60'000;
    number.remove_suffix(1);
  }
  auto count = ParseCount(number);
  // A day is far beyond any sensible wait and keeps the arithmetic clear of overflow.
  constexpr std::uint64_t kMaxMilliseconds = 24ull * 3600 * 1000;
  // The zero scale test comes first and so guards the division. Dividing the maximum avoids
  // overflow in the product: for minutes the bound is 86400000 / 60000 = 1440, so "2m" passes and
  // gives 120000 ms, while "1441m" is refused.
  if (scale == 0 || !count || *count == 0 || *count > kMaxMilliseconds / scale) {
    return Fail(fmt::format("{} wants a positive duration such as 500ms, 30s or 2m, not {}", key,
                            platform::text::Quote(text)));
  }
  return std::chrono::milliseconds(static_cast<std::int64_t>(*count * scale));
}

}  // namespace

Result<void> ApplyNetworkLimits(platform::http::TransferLimits& limits,
                                std::optional<std::string_view> setting) {
  if (!setting || setting->empty()) return {};
  auto invalid = [&](const std::string& reason) {
    return Fail(fmt::format("invalid {} {}: {}", kNetworkLimitsVariable,
                            platform::text::Quote(*setting), reason));
  };
  platform::http::TransferLimits changed = limits;
  std::set<std::string, std::less<>> seen;
  std::string_view rest = *setting;
  while (true) {
    std::size_t comma = rest.find(',');
    // Without a comma, find returns npos and substr takes all that is left.
    std::string_view pair = rest.substr(0, comma);
    std::size_t equals = pair.find('=');
    if (equals == std::string_view::npos)
      return invalid(fmt::format("{} is not key=value", platform::text::Quote(pair)));
    std::string_view key = pair.substr(0, equals);
    std::string_view value = pair.substr(equals + 1);
    if (!seen.insert(std::string(key)).second)
      return invalid(fmt::format("{} is given twice", key));
    if (key == "connect" || key == "rate-window") {
      auto duration = ParseDuration(key, value);
      if (!duration) return invalid(duration.error().text());
      (key == "connect" ? changed.connect_timeout : changed.rate_window) = *duration;
    } else if (key == "min-rate") {
      auto rate = ParseCount(value);
      // The upper bound is inclusive: 2 to the power 40 bytes a second is still accepted.
      if (!rate || *rate == 0 || *rate > (1ull << 40)) {
        return invalid(fmt::format("min-rate wants a positive number of bytes a second, not {}",
                                   platform::text::Quote(value)));
      }
      changed.min_rate = static_cast<std::size_t>(*rate);
    } else {
      return invalid(fmt::format("unknown key {} (known: connect, min-rate, rate-window)",
                                 platform::text::Quote(key)));
    }
    // The loop ends on a missing comma, not on empty text, so a trailing comma leaves one empty
    // pair that is refused as not key=value.
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  limits = changed;
  return {};
}

}  // namespace secret
