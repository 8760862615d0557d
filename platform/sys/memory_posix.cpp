#include "platform/sys/memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <utility>

namespace platform::sys {
namespace {

// The whole pages of [data, data + size): their start and their length (0 for none).
[[maybe_unused]] std::pair<void*, std::size_t> WholePages(void* data, std::size_t size) {
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (begin + page - 1) / page * page;
  const std::uintptr_t last = (begin + size) / page * page;
  if (last <= first) return {nullptr, 0};
  return {reinterpret_cast<void*>(first), last - first};
}

}  // namespace

void AdviseHugePages(void* data, std::size_t size) {
#ifdef MADV_HUGEPAGE
  const auto [pages, length] = WholePages(data, size);
  if (length > 0) (void)madvise(pages, length, MADV_HUGEPAGE);
#else
  (void)data;
  (void)size;
#endif
}

bool PopulateForWriting(void* data, std::size_t size) {
#ifdef MADV_POPULATE_WRITE
  const auto [pages, length] = WholePages(data, size);
  if (length == 0) return true;
  // Older kernels do not know the advice and say so (EINVAL).
  return madvise(pages, length, MADV_POPULATE_WRITE) == 0;
#else
  (void)data;
  (void)size;
  return false;
#endif
}

}  // namespace platform::sys
