/*
 * Holds an open file and takes an exclusive lock on its first byte, so that processes locking the
 * same byte keep each other out. Both ways of opening store the handle as an integer, which the
 * lock calls turn back into a HANDLE. The value -1 means no file: a moved-from object carries it,
 * and closing skips it.
 */
#include "platform/sys/file_lock.h"

#include "platform/sys/windows_api.h"

#include <utility>

#include "platform/sys/windows_util.h"

namespace platform::sys {
namespace {

HANDLE AsHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

void CloseIfOpen(std::intptr_t handle) {
  if (handle != -1) ::CloseHandle(AsHandle(handle));
}

// The host CLI locks the same byte: one byte at offset 0.
BOOL LockFirstByte(HANDLE file, DWORD flags) {
  // The zeroed structure gives the start offset 0; the arguments 1 and 0 are the low and high
  // halves of the length. The byte need not exist, so an empty file can be locked.
  OVERLAPPED at{};
  return ::LockFileEx(file, flags, 0, 1, 0, &at);
}

}  // namespace

Result<LockFile> LockFile::Open(const std::string& path) {
  windows::CreationSecurity security(0600);
  HANDLE file = ::CreateFileW(windows::Widen(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              static_cast<SECURITY_ATTRIBUTES*>(security.attributes()), OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return Fail(Error("open " + path, windows::LastError()));
  return LockFile(reinterpret_cast<std::intptr_t>(file));
}

// Never creates the file. Read access is enough for LockFileEx, even for an exclusive lock.
Result<LockFile> LockFile::OpenReadOnly(const std::string& path) {
  HANDLE file = ::CreateFileW(windows::Widen(path).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return Fail(Error("open " + path, windows::LastError()));
  return LockFile(reinterpret_cast<std::intptr_t>(file));
}

LockFile::LockFile(LockFile&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

LockFile& LockFile::operator=(LockFile&& other) noexcept {
  if (this != &other) {
    CloseIfOpen(handle_);
    handle_ = std::exchange(other.handle_, -1);
  }
  return *this;
}

LockFile::~LockFile() { CloseIfOpen(handle_); }

Result<void> LockFile::Lock() {
  if (!LockFirstByte(AsHandle(handle_), LOCKFILE_EXCLUSIVE_LOCK)) return Fail(windows::LastError());
  return {};
}

Result<bool> LockFile::TryLock() {
  if (LockFirstByte(AsHandle(handle_), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY))
    return true;
  // Read at once, before another call can replace it. These two codes mean that the byte is held
  // elsewhere, which is an answer and not a failure.
  const DWORD error = ::GetLastError();
  if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) return false;
  return Fail(windows::FromWindowsError(error));
}

Result<void> LockFile::Unlock() {
  // The range must match the locked one exactly, or UnlockFileEx fails.
  OVERLAPPED at{};
  if (!::UnlockFileEx(AsHandle(handle_), 0, 1, 0, &at)) return Fail(windows::LastError());
  return {};
}

}  // namespace platform::sys
