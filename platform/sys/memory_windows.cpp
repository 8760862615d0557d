#include "platform/sys/memory.h"

namespace platform::sys {

// Large pages on Windows need a privilege users do not hold; the advice is not given there.
void AdviseHugePages(void* /*data*/, std::size_t /*size*/) {}

}  // namespace platform::sys
