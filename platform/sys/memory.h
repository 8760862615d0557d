// Advice to the system on how large buffers are used.
#pragma once

#include <cstddef>

namespace platform::sys {

// Asks for huge pages behind the whole pages of [data, data + size), where the system offers them
// on request: a buffer of many megabytes then takes a page fault every 2 MiB instead of every
// 4 KiB. Best effort; nothing happens where it is not offered.
void AdviseHugePages(void* data, std::size_t size);

// Has the system back the whole pages of [data, data + size) with memory now, as a first write
// to each would, without writing to them: safe while another thread writes there. False where the
// system cannot do it (then nothing happened).
bool PopulateForWriting(void* data, std::size_t size);

// Buffers at least this large are worth the advice.
inline constexpr std::size_t kHugePageWorthy = std::size_t{4} << 20;

}  // namespace platform::sys
