// The lock that serialises access to the client configuration file with the host CLI and other
// plugins: an exclusive lock on ".qel.lock" beside the file, plus an in-process mutex.
#pragma once

#include <chrono>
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
// the reason on standard error and exit status 1. Not re-entrant: a second acquire before the
// release waits like any other process would.
void AcquireQelConfigLock();
// Gives the lock back; does nothing when this process holds none. A failed unlock stops the
// process like a failed acquire.
void ReleaseQelConfigLock();

// Changes the time limit of later lock requests (tests lower it).
void SetQelConfigLockTimeout(std::chrono::milliseconds timeout);
// Forgets the lock file path worked out by the first request and restores the default time
// limit, so a test can point QEL_CONFIG elsewhere. Does nothing while the lock is held.
void ResetQelConfigLockForTesting();

// Opens (creating it and, with mode 0700, its missing directories) the lock file and takes the
// exclusive lock in a background task, waiting for it at most `timeout`. On "timeout waiting for
// lock" the task is left to release the lock and close the file should it get the lock later.
// When `start` cannot start the task, this thread tries the lock itself, a few milliseconds
// apart, until the time limit.
platform::Result<platform::sys::LockFile> GetFileLockWithTimeout(
    const std::string& lock_path, std::chrono::milliseconds timeout,
    const platform::sys::ThreadStarter& start = platform::sys::StartThread);

}  // namespace pluginruntime::config
