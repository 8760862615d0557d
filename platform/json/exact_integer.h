// Integers beyond the exact range of a double, kept in a JSON tree by their decimal digits.
//
// A double holds every integer up to 2^53 exactly and changes larger ones (9007199254740993 reads
// back as 9007199254740992), so a large counter or identifier in an answer would be shown wrong,
// and sent back wrong after `get` then `update -f`. Such integers are held as a binary value of a
// subtype of our own that carries the digits: our trees come from JSON and YAML text, which has
// no binary values, so nothing else in them has that type. The writer and the YAML emitter print
// the digits as they are.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace platform::json {

// Marks a binary value as an exact integer.
inline constexpr std::uint64_t kExactIntegerSubtype = 53;

// The digits to keep for an integer literal (an optional sign, then decimal digits only) whose
// value lies beyond +/-2^53: "-" for a negative value, then the digits without leading zeros.
// Nothing for any other text, and for integers a double holds exactly (2^53 itself included).
std::optional<std::string> IntegerBeyondDouble(std::string_view literal);
// The same for an integer already read: its decimal text when |value| > 2^53.
std::optional<std::string> IntegerBeyondDouble(std::int64_t value);
std::optional<std::string> IntegerBeyondDouble(std::uint64_t value);

// A tree value (nlohmann::json or nlohmann::ordered_json) holding the digits of
// IntegerBeyondDouble.
template <class JSON>
JSON ExactInteger(std::string_view digits) {
  return JSON::binary(std::vector<std::uint8_t>(digits.begin(), digits.end()),
                      kExactIntegerSubtype);
}

// The digits of a value made by ExactInteger; nothing for every other value.
template <class JSON>
std::optional<std::string_view> ExactIntegerDigits(const JSON& value) {
  if (!value.is_binary()) return std::nullopt;
  const auto& bytes = value.get_binary();
  if (!bytes.has_subtype() || bytes.subtype() != kExactIntegerSubtype) return std::nullopt;
  return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace platform::json
