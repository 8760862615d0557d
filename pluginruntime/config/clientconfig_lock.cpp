#include "pluginruntime/config/clientconfig_lock.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "platform/sys/files.h"
#include "pluginruntime/config/clientconfig_filesystem.h"

namespace pluginruntime::config {

using platform::Fail;
using platform::Result;
using platform::sys::LockFile;

namespace {

// What this process knows about the lock. Never destroyed: a fatal stop may come while the
// in-process mutex is held.
struct ProcessLock {
  std::mutex settings;  // guards path and timeout
  std::optional<std::string> path;
  std::chrono::milliseconds timeout = DefaultLockTimeout;

  std::mutex in_process;         // held while the file lock is held
  std::optional<LockFile> held;  // touched only by the holder of in_process
};

ProcessLock& ThisProcessLock() {
  static ProcessLock* lock = new ProcessLock();
  return *lock;
}

[[noreturn]] void stopProcess(const std::string& message) {
  std::fflush(stdout);
  std::fputs(message.c_str(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  // No unwinding or static destructors: a lock request may still be running in the background.
  std::_Exit(1);
}

// The two signals the caller and the background task share, and the file the task locks. The
// caller owns the file once a result arrived; the task owns it once the caller gave up.
struct LockRequest {
  explicit LockRequest(LockFile f) : file(std::move(f)) {}
  std::mutex mutex;
  std::condition_variable finished;
  std::optional<Result<void>> result;
  bool abandoned = false;
  std::optional<LockFile> file;
};

void RunLockRequest(const std::shared_ptr<LockRequest>& request) {
  // The caller does not touch the file until a result is posted, so it is safe to block on here.
  Result<void> locked = request->file->Lock();
  std::lock_guard guard(request->mutex);
  if (request->abandoned) {
    // Nobody is left to tell of a failed unlock; closing the file below drops the lock anyway.
    if (locked) (void)request->file->Unlock();
    request->file.reset();
    return;
  }
  request->result = std::move(locked);
  request->finished.notify_one();
}

constexpr std::string_view kLockTimeout = "timeout waiting for lock";
// How long the calling thread sleeps between two tries when it waits for the lock itself.
constexpr std::chrono::milliseconds kRetryPause{5};

// The lock taken on this thread, when no thread could be started for the request: tried without
// blocking, a few milliseconds apart, until the time limit.
Result<LockFile> WaitHere(LockFile file, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    Result<bool> got = file.TryLock();
    if (!got) return Fail(got.error());
    if (*got) return file;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return Fail(std::string(kLockTimeout));
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(kRetryPause, deadline - now));
  }
}

}  // namespace

Result<LockFile> GetFileLockWithTimeout(const std::string& lock_path,
                                        std::chrono::milliseconds timeout,
                                        const platform::sys::ThreadStarter& start) {
  std::string dir = platform::sys::DirName(lock_path);
  if (auto info = platform::sys::Stat(dir); !info && info.error().code() == ENOENT) {
    if (auto made = platform::sys::MakeDirs(dir, 0700); !made) return Fail(made.error());
  }
  auto file = LockFile::Open(lock_path);
  if (!file) return Fail(file.error());

  auto request = std::make_shared<LockRequest>(std::move(*file));
  std::optional<std::jthread> task =
      start([request](const std::stop_token&) { RunLockRequest(request); });
  if (!task) return WaitHere(std::move(*request->file), timeout);

  std::unique_lock guard(request->mutex);
  if (!request->finished.wait_for(guard, timeout, [&] { return request->result.has_value(); })) {
    request->abandoned = true;
    guard.unlock();
    task->detach();  // it unlocks and closes the file itself when its request ends
    return Fail(std::string(kLockTimeout));
  }
  guard.unlock();
  // The task has posted its result and only returns now: wait until it is gone. A detached thread
  // still ending while the next request starts its own is what MinGW's thread library (behind
  // std::thread on Windows) now and then answers with a new thread that never runs, and the
  // caller would then wait out the whole time limit.
  task->join();
  if (!*request->result) return Fail(request->result->error());
  LockFile locked = std::move(*request->file);
  request->file.reset();
  return locked;
}

void AcquireQelConfigLock() {
  ProcessLock& lock = ThisProcessLock();
  std::string path;
  std::chrono::milliseconds timeout;
  {
    std::lock_guard guard(lock.settings);
    if (!lock.path) {
      auto config_path = ClientConfigPath();
      if (!config_path) {
        stopProcess(fmt::format(
            "cannot get config path while acquiring lock on qel config file, reason: {}",
            config_path.error().text()));
      }
      lock.path = platform::sys::JoinPath(platform::sys::DirName(*config_path), LockFileName);
    }
    path = *lock.path;
    timeout = lock.timeout;
  }
  auto file = GetFileLockWithTimeout(path, timeout);
  if (!file)
    stopProcess(
        fmt::format("cannot acquire lock for qel config file, reason: {}", file.error().text()));
  lock.in_process.lock();
  lock.held = std::move(*file);
}

void ReleaseQelConfigLock() {
  ProcessLock& lock = ThisProcessLock();
  if (!lock.held) return;
  if (auto unlocked = lock.held->Unlock(); !unlocked) {
    stopProcess(fmt::format("cannot release lock for qel config file, reason: {}",
                            unlocked.error().text()));
  }
  lock.held.reset();  // closes the handle; the lock file itself stays
  lock.in_process.unlock();
}

void SetQelConfigLockTimeout(std::chrono::milliseconds timeout) {
  ProcessLock& lock = ThisProcessLock();
  std::lock_guard guard(lock.settings);
  lock.timeout = timeout;
}

void ResetQelConfigLockForTesting() {
  ProcessLock& lock = ThisProcessLock();
  if (lock.held) return;
  std::lock_guard guard(lock.settings);
  lock.path.reset();
  lock.timeout = DefaultLockTimeout;
}

}  // namespace pluginruntime::config
