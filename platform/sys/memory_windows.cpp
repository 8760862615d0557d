#include "platform/sys/memory.h"

namespace platform::sys {

// Large pages on Windows need a privilege users do not hold; the advice is not given there.
void AdviseHugePages(void* /*data*/, std::size_t /*size*/) {}

// Windows backs a page at its first write only; there is no advice that does it ahead.
bool PopulateForWriting(void* /*data*/, std::size_t /*size*/) { return false; }

}  // namespace platform::sys
