// The tree reader's text for a fault the index found where the bytes before it are gone.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/json/indexer.h"

namespace platform::json {

// Where the fault of a step lies in the answer: the line and column (as the tree reader counts
// them) just before the step's first byte.
struct Place {
  std::size_t line = 1;
  std::size_t column = 0;
};

// The text ParseAnswer gives for a fault in a step that starts at `window`, when the bytes before
// the step are gone. The tree reader's text depends only on the step's bytes and where it stands
// (in an object or array, after an opening bracket or a comma), so it is asked about a short
// answer that stands there and holds the same bytes; its line and column are then moved to the
// step's place in the real answer.
std::string FaultText(const Indexer& indexer, std::string_view window, Place place,
                      std::size_t max_depth);

}  // namespace platform::json
