/*
 * Compiles to nothing without F_SETPIPE_SZ; otherwise fstat filters out non-FIFOs and a refused
 * fcntl is ignored.
 */
#include "platform/sys/output_pipe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::sys {

void WidenStdoutPipe() {
#ifdef F_SETPIPE_SZ
  struct stat info {};
  if (fstat(STDOUT_FILENO, &info) != 0 || !S_ISFIFO(info.st_mode)) return;
  (void)fcntl(STDOUT_FILENO, F_SETPIPE_SZ, 1 << 20);
#endif
}

}  // namespace platform::sys
