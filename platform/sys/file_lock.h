// An exclusive advisory lock on a file, of the kind other processes take on the same file
// (flock on Linux; on Windows a one-byte range lock at offset 0 through LockFileEx).
#pragma once

#include <cstdint>
#include <string>

#include "platform/errors/errors.h"

namespace platform::sys {

class LockFile {
 public:
  // Opens the file for reading and writing, creating it (owner read/write) when missing.
  static Result<LockFile> Open(const std::string& path);
  // Opens an existing file for reading only. Such a file locks all the same, so a lock file the
  // program may not write (a read-only file system, another user's file) still serves.
  static Result<LockFile> OpenReadOnly(const std::string& path);

  LockFile(LockFile&& other) noexcept;
  LockFile& operator=(LockFile&& other) noexcept;
  LockFile(const LockFile&) = delete;
  LockFile& operator=(const LockFile&) = delete;
  ~LockFile();  // closes the file, which also drops a lock still held

  // Takes the exclusive lock, waiting as long as another holder keeps it.
  Result<void> Lock();
  // Takes the exclusive lock only when it is free at once; false when another process holds it.
  Result<bool> TryLock();
  Result<void> Unlock();

 private:
  // A file descriptor, or a Windows file handle; -1 when none.
  explicit LockFile(std::intptr_t handle) : handle_(handle) {}
  std::intptr_t handle_ = -1;
};

}  // namespace platform::sys
