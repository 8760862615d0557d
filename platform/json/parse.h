// Parsing of the service's JSON answers into a generic tree.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/errors/errors.h"
#include "platform/json/options.h"

namespace platform::json {

// Parses one JSON value, which may be of any kind (the caller checks what the top level must be).
// Every number is held as a double, except an integer literal beyond +/-2^53, which a double
// would change: that one is held exact, by its digits (exact_integer.h). Invalid UTF-8 is
// replaced by U+FFFD, byte by byte, before parsing. A NUL byte anywhere, trailing text after the
// value, numbers beyond the range of a double (integers too: the JSON reader refuses them first)
// and nesting deeper than max_depth are errors.
Result<nlohmann::json> ParseAnswer(std::string_view body, const ParseOptions& options = {});

}  // namespace platform::json
