/*
 * Shrinks the buffer's range inward to whole pages and hands it to madvise, whose result is
 * ignored.
 */
#include "platform/sys/memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace platform::sys {

void AdviseHugePages(void* data, std::size_t size) {
#ifdef MADV_HUGEPAGE
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  // With 4096-byte pages, begin 5000 and size 10000 give first 8192 and last 12288, one page.
  const std::uintptr_t first = (begin + page - 1) / page * page;
  const std::uintptr_t last = (begin + size) / page * page;
  if (last > first) (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)data;
  (void)size;
#endif
}

}  // namespace platform::sys
