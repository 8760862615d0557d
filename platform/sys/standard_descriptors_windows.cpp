#include "platform/sys/standard_descriptors.h"

#include <fcntl.h>
#include <io.h>

namespace platform::sys {
namespace {

// A descriptor without a handle behind it: the program was started with that stream closed.
bool IsOpen(int fd) { return ::_get_osfhandle(fd) != -1; }

}  // namespace

StandardDescriptors OpenClosedDescriptors() {
  StandardDescriptors found;
  for (int fd = 0; fd <= 2; ++fd) {
    if (IsOpen(fd)) continue;
    if (fd == 1) found.output_open = false;
    const int null_device = ::_open("NUL", (fd == 0 ? _O_RDONLY : _O_WRONLY) | _O_BINARY);
    if (null_device >= 0 && null_device != fd) {
      ::_dup2(null_device, fd);
      ::_close(null_device);
    }
  }
  return found;
}

}  // namespace platform::sys
