// The lock that serialises access to the client configuration file with the host CLI and other
// plugins: an exclusive lock on ".qel.lock" beside the file, plus an in-process mutex.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "platform/errors/errors.h"
#include "platform/sys/file_lock.h"
#include "platform/sys/threads.h"

namespace pluginruntime::config {

inline constexpr std::string_view LockFileName = ".qel.lock";
inline constexpr std::chrono::milliseconds DefaultLockTimeout = std::chrono::minutes(10);

// Takes the configuration lock and returns only once it is held. When the configuration path
// cannot be found, or the lock cannot be had within the time limit, the process stops at once:
// the reason on standard error and exit status 1. Where no lock file can be opened because the
// place is not the plugin's to write (OpenLockFile), it returns holding nothing, and the
// configuration is read without the lock; a level-4 line says so once:
//   [!] reading the client configuration without its lock: cannot open LOCKPATH: REASON
// Not re-entrant: a second acquire before the release waits like any other process would.
void AcquireQelConfigLock();
// Gives the lock back; does nothing when this process holds none. A failed unlock stops the
// process like a failed acquire.
void ReleaseQelConfigLock();

// Changes the time limit of later lock requests (tests lower it).
void SetQelConfigLockTimeout(std::chrono::milliseconds timeout);
// Forgets the lock file path worked out by the first request and restores the default time
// limit, so a test can point QEL_CONFIG elsewhere. Does nothing while the lock is held.
void ResetQelConfigLockForTesting();

// The lock file, opened or why none can be opened.
struct LockFileOpening {
  std::optional<platform::sys::LockFile> file;
  // "cannot open LOCKPATH: REASON", when there is no file.
  std::optional<platform::Error> unavailable;
};

// Opens the lock file for writing, creating it (and, with mode 0700, its missing directories).
// Where writing is refused (a read-only file system, permission denied), the existing file is
// opened read-only, which locks as well; when that fails too, or there is no file and none can be
// made, the opening says so in `unavailable`. Any other failure is an error.
platform::Result<LockFileOpening> OpenLockFile(const std::string& lock_path);

// Takes the exclusive lock on an open lock file in a background task, waiting for it at most
// `timeout`. On "timeout waiting for lock" the task is left to release the lock and close the file
// should it get the lock later. When `start` cannot start the task, this thread tries the lock
// itself, a few milliseconds apart, until the time limit.
platform::Result<platform::sys::LockFile> LockWithTimeout(
    platform::sys::LockFile file, std::chrono::milliseconds timeout,
    const platform::sys::ThreadStarter& start = platform::sys::StartThread);

// OpenLockFile and LockWithTimeout; a lock file that cannot be opened is an error here.
platform::Result<platform::sys::LockFile> GetFileLockWithTimeout(
    const std::string& lock_path, std::chrono::milliseconds timeout,
    const platform::sys::ThreadStarter& start = platform::sys::StartThread);

}  // namespace pluginruntime::config
