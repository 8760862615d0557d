// Parts of one text made on helper threads and handed on in order.
//
// The parts are made a bounded few ahead of the one handed on, so the memory they take stays
// small however many there are; the text handed on is the same as if one thread made it all.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "platform/sys/threads.h"

namespace platform::sys {

// Makes parts 0 .. parts-1 with `make(part, text)` (text empty at the call) on up to `threads`
// helper threads, at most `ahead` parts past the one being handed on, and hands each to `take` on
// this thread, in order. An exception thrown by `make` is thrown here, in its part's turn; one
// thrown by `take` stops the helpers. Helpers that `start` cannot start are done without; with
// none, this thread makes each part itself, just before handing it on.
void MakeInOrder(std::size_t parts, std::size_t threads, std::size_t ahead,
                 const std::function<void(std::size_t, std::string&)>& make,
                 const std::function<void(std::string_view)>& take,
                 const ThreadStarter& start = StartThread);

}  // namespace platform::sys
