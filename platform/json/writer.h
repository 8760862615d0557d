// JSON writing of trees: the exact text forms the program prints and sends (escapes, number forms,
// key order).
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "platform/errors/errors.h"
#include "platform/json/options.h"

namespace platform::json {

// Keys of generic objects come out in byte order (the order nlohmann::json keeps them in).
// Exact integers (exact_integer.h) come out as their digits. NaN and infinities, other binary
// values and nesting deeper than kMaxDepth are errors.
Result<std::string> Write(const nlohmann::json& value, const WriteOptions& options = {});
// Keys in insertion order: records written in their field order.
Result<std::string> Write(const nlohmann::ordered_json& value, const WriteOptions& options = {});

}  // namespace platform::json
