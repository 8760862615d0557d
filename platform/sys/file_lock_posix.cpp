#include "platform/sys/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace platform::sys {

Result<LockFile> LockFile::Open(const std::string& path) {
  // The lock belongs to the open file description, so a descriptor inherited across exec would
  // keep it held; O_CLOEXEC prevents that.
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return Fail(Error("open " + path, errors::FromErrno(errno)));
  return LockFile(fd);
}

Result<LockFile> LockFile::OpenReadOnly(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Fail(Error("open " + path, errors::FromErrno(errno)));
  return LockFile(fd);
}

LockFile::LockFile(LockFile&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

LockFile& LockFile::operator=(LockFile&& other) noexcept {
  if (this != &other) {
    if (handle_ >= 0) close(static_cast<int>(handle_));
    handle_ = std::exchange(other.handle_, -1);
  }
  return *this;
}

LockFile::~LockFile() {
  if (handle_ >= 0) close(static_cast<int>(handle_));
}

Result<void> LockFile::Lock() {
  // A signal handler can interrupt the wait with EINTR; the lock is not taken then, so the call is
  // repeated.
  while (flock(static_cast<int>(handle_), LOCK_EX) != 0) {
    if (errno != EINTR) return Fail(errors::FromErrno(errno));
  }
  return {};
}

Result<bool> LockFile::TryLock() {
  while (flock(static_cast<int>(handle_), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return false;
    if (errno != EINTR) return Fail(errors::FromErrno(errno));
  }
  return true;
}

Result<void> LockFile::Unlock() {
  if (flock(static_cast<int>(handle_), LOCK_UN) != 0) return Fail(errors::FromErrno(errno));
  return {};
}

}  // namespace platform::sys
