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

// Arrays of an indexed answer from this size on are written by helper threads, in runs of
// elements of about kRunBytes of the answer each.
inline constexpr std::size_t kHelpersFrom = std::size_t{32} << 20;
inline constexpr std::size_t kRunBytes = std::size_t{256} << 10;
// Runs made ahead of the one handed on, with `helpers` threads: one for each, and one more. The
// memory they hold stays a few MiB.
inline constexpr std::size_t RunsAhead(std::size_t helpers) { return helpers + 1; }

}  // namespace platform::json
