// How the values a JSONPath template selects are printed (internal to platform/json): as scripts
// of the template language already read them elsewhere, byte for byte.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/json/answer.h"

namespace platform::json::jsonpath {

// An array or object in compact JSON: no blanks, keys in byte order (the last of duplicates),
// `<` `>` `&` U+2028 U+2029 as \u escapes, \b and \f as such, numbers as AppendJSONNumber.
void AppendCompactJSON(std::string& out, const Answer::Value& value);

// A string in JSON quotes, escaped as AppendCompactJSON escapes it.
void AppendJSONString(std::string& out, std::string_view text);

// A number of an answer as it is printed inside JSON: an integer by its digits (-0 as 0), any
// other number in the shortest form that reads back, in exponent form below 1e-6 and from 1e21.
void AppendJSONNumber(std::string& out, std::string_view literal);

// A number of an answer printed alone: an integer by its digits (-0 as 0), any other number as
// AppendGeneralNumber (number.h) writes it.
void AppendNumberText(std::string& out, std::string_view literal);

// The integer a number of an answer is, when it is an integer literal within 64 bits: such
// numbers compare as integers, all others as floating-point numbers.
std::optional<std::int64_t> Integer64(std::string_view literal);

}  // namespace platform::json::jsonpath
