/*
 * Decides whether an integer, given as text or as a 64-bit value, is greater in magnitude than
 * 2^53, and if so returns its decimal digits. The text form compares digit strings instead of
 * converting them, so a literal of any length works without overflow.
 */
#include "platform/json/exact_integer.h"

#include <fmt/format.h>

#include <algorithm>

namespace platform::json {
namespace {

// 2^53, the largest integer below which a double holds every integer.
constexpr std::uint64_t kMaxExactDouble = std::uint64_t{1} << 53;
constexpr std::string_view kMaxExactDoubleDigits = "9007199254740992";

}  // namespace

std::optional<std::string> IntegerBeyondDouble(std::string_view literal) {
  std::string out;
  if (!literal.empty() && (literal.front() == '-' || literal.front() == '+')) {
    if (literal.front() == '-') out += '-';
    literal.remove_prefix(1);
  }
  if (literal.empty()) return std::nullopt;
  for (char c : literal) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  // Leading zeros go first so that a longer string means a larger value. For "000" nothing is
  // found, and min turns npos into the length, leaving an empty string that is not beyond.
  std::string_view digits =
      literal.substr(std::min(literal.find_first_not_of('0'), literal.size()));
  // Digit strings of equal length compare as their values do.
  const bool beyond =
      digits.size() > kMaxExactDoubleDigits.size() ||
      (digits.size() == kMaxExactDoubleDigits.size() && digits > kMaxExactDoubleDigits);
  if (!beyond) return std::nullopt;
  out += digits;
  return out;
}

std::optional<std::string> IntegerBeyondDouble(std::int64_t value) {
  // Negating as unsigned keeps the lowest int64 defined: its magnitude comes out as 2^63.
  const std::uint64_t magnitude = value < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(value)
                                            : static_cast<std::uint64_t>(value);
  if (magnitude <= kMaxExactDouble) return std::nullopt;
  return fmt::format("{}", value);
}

std::optional<std::string> IntegerBeyondDouble(std::uint64_t value) {
  if (value <= kMaxExactDouble) return std::nullopt;
  return fmt::format("{}", value);
}

}  // namespace platform::json
