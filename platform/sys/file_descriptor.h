// One owner for a file descriptor: whoever opens one hands it to a FileDescriptor, which closes it
// once, however the scope is left.
#pragma once

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <utility>

namespace platform::sys {

class FileDescriptor {
 public:
  // Takes `fd` (a negative one owns nothing, as a failed open gives).
  explicit FileDescriptor(int fd = -1) : fd_(fd) {}
  // A close that fails here has nobody to tell; the descriptor is released either way.
  ~FileDescriptor() { (void)Close(); }
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
      (void)Close();  // as in the destructor
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

  // Closes now, so that a failing close is seen (a write to a full disk may fail only then).
  // True when nothing was open.
  bool Close() {
    if (fd_ < 0) return true;
    const int fd = std::exchange(fd_, -1);
#ifdef _WIN32
    return ::_close(fd) == 0;
#else
    return ::close(fd) == 0;
#endif
  }

 private:
  int fd_;
};

}  // namespace platform::sys
