// Parts of one text made on helper threads and handed on in order.
//
// The parts are made a bounded few ahead of the one handed on, so the memory they take stays
// small however many there are; the text handed on is the same as if one thread made it all.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace platform::sys {

// Helper threads worth starting beside this one: none on a single core, at most four.
std::size_t HelperThreads();

// Makes parts 0 .. parts-1 with `make(part, text)` (text empty at the call) on `threads` helper
// threads, at most `ahead` parts past the one being handed on, and hands each to `take` on this
// thread, in order. An exception thrown by `make` is thrown here, in its part's turn.
void MakeInOrder(std::size_t parts, std::size_t threads, std::size_t ahead,
                 const std::function<void(std::size_t, std::string&)>& make,
                 const std::function<void(std::string_view)>& take);

}  // namespace platform::sys
