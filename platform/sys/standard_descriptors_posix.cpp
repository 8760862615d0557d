#include "platform/sys/standard_descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace platform::sys {
namespace {

bool IsOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

}  // namespace

StandardDescriptors OpenClosedDescriptors() {
  StandardDescriptors found;
  for (int fd = 0; fd <= 2; ++fd) {
    if (IsOpen(fd)) continue;
    if (fd == 1) found.output_open = false;
    // open gives the lowest free descriptor, which is this one: the ones below it are open.
    const int null_device = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (null_device >= 0 && null_device != fd) {
      ::dup2(null_device, fd);
      ::close(null_device);
    }
  }
  return found;
}

}  // namespace platform::sys
