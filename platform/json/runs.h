// How a large array of an indexed answer is cut into runs of elements for helper threads.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/json/answer.h"

namespace platform::json {

// A run holds about this many bytes of the answer.
inline constexpr std::size_t kRunBytes = std::size_t{256} << 10;
// An array with an element larger than this is written on one thread (see RunStarts).
inline constexpr std::size_t kLargestSharedElement = 4 * kRunBytes;

// Runs made ahead of the one handed on, with `helpers` threads: one for each, and one more. The
// memory they hold stays a few MiB.
inline constexpr std::size_t RunsAhead(std::size_t helpers) { return helpers + 1; }

// The first element of each run of `array`; none when one element alone is larger than a few
// runs, since its text would be held whole: such an array is written on one thread, a piece at
// a time.
std::vector<Answer::Value> RunStarts(const Answer::Value& array);

// The elements of run `run` of `array`, as RunStarts cut it into `starts`.
Answer::Value::Range RunElements(const Answer::Value& array,
                                 const std::vector<Answer::Value>& starts, std::size_t run);

}  // namespace platform::json
