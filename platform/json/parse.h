// Parsing of the service's JSON answers into a generic tree.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/errors/errors.h"
#include "platform/json/writer.h"

namespace platform::json {

struct ParseOptions {
  // Deepest nesting of arrays and objects accepted; the writers and emitters recurse, so nothing
  // deeper may reach them.
  std::size_t max_depth = kMaxDepth;
  // When not empty, only these parts of the answer are kept in the tree; everything else is read
  // and checked as usual but dropped at once, so a caller that needs a few members of a large
  // answer does not hold all of it. A path names object members by key and array elements by
  // "*"; the value at the end of a path is kept whole, as are the containers on the way to it
  // (with only the members on some path).
  std::vector<std::vector<std::string>> keep = {};
};

// Parses one JSON value, which may be of any kind (the caller checks what the top level must be).
// Every number is held as a double, except an integer literal beyond +/-2^53, which a double
// would change: that one is held exact, by its digits (exact_integer.h). Invalid UTF-8 is
// replaced by U+FFFD, byte by byte, before parsing. A NUL byte anywhere, trailing text after the
// value, numbers beyond the range of a double (integers too: the JSON reader refuses them first)
// and nesting deeper than max_depth are errors.
Result<nlohmann::json> ParseAnswer(std::string_view body, const ParseOptions& options = {});

}  // namespace platform::json
