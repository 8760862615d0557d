#include "platform/sys/output_pipe.h"

namespace platform::sys {

// A Windows pipe's buffer is fixed when it is made, by whoever makes it.
void WidenStdoutPipe() {}

}  // namespace platform::sys
