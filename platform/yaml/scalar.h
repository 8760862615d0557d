// Scalar typing: what a YAML scalar reads as (YAML 1.2 core schema with the common 1.1 extras).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/yaml/reader.h"

namespace platform::yaml {

// BigInt: a decimal integer beyond 64 bits, which no machine number holds exactly.
enum class ScalarType { Null, Bool, Int, Uint, BigInt, Float, Timestamp, String };

struct ScalarValue {
  ScalarType type = ScalarType::String;
  bool boolean = false;
  std::int64_t integer = 0;
  std::uint64_t unsigned_integer = 0;
  // Float; for BigInt the nearest double (infinite when out of a double's range).
  double floating = 0;
  // String: the text itself. Timestamp: the point in time as RFC 3339 text. BigInt: the value's
  // decimal digits, after a "-" when negative, without underscores or leading zeros.
  std::string text;
};

// Types a scalar node. Quoted and block scalars are always text unless explicitly tagged.
ScalarValue ResolveScalar(const Node& node);
// Types plain scalar text as an untagged plain scalar would be typed.
ScalarValue ResolvePlain(std::string_view text);

}  // namespace platform::yaml
