// Text handed on a piece at a time, as it is made.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

namespace platform::json {

// Receives printed text a piece at a time.
using PieceSink = std::function<void(std::string_view)>;
// Pieces are about this size (the last one may be smaller).
inline constexpr std::size_t kPieceBytes = std::size_t{1} << 20;

}  // namespace platform::json
