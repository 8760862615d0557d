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
#include "pluginruntime/log/log.h"

namespace pluginruntime::config {

using platform::Fail;
using platform::Result;
using platform::sys::LockFile;
namespace log = pluginruntime::log;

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

// Whether a failure means only that the place is not the plugin's to write: a configuration
// mounted read-only, or a shared folder or file of another user.
bool RefusesWriting(const platform::Error& failure) {
  const int code = failure.code();
  return code == EROFS || code == EACCES || code == EPERM;
}

// Said once per process: every configuration read would say it again.
void NoteReadingWithoutLock(const platform::Error& reason) {
  static std::once_flag noted;
  std::call_once(noted, [&] {
    log::V(4)->Warning(
        fmt::format("reading the client configuration without its lock: {}", reason.text()));
  });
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

Result<LockFileOpening> OpenLockFile(const std::string& lock_path) {
  std::string dir = platform::sys::DirName(lock_path);
  bool writable = true;
  if (auto info = platform::sys::Stat(dir); !info && info.error().code() == ENOENT) {
    if (auto made = platform::sys::MakeDirs(dir, 0700); !made) {
      if (!RefusesWriting(made.error())) return Fail(made.error());
      writable = false;
    }
  }
  if (writable) {
    auto file = LockFile::Open(lock_path);
    if (file) return LockFileOpening{.file = std::move(*file), .unavailable = std::nullopt};
    if (!RefusesWriting(file.error())) return Fail(file.error());
  }
  // Such a file still locks when opened for reading; if there is none, there is nothing to lock.
  auto file = LockFile::OpenReadOnly(lock_path);
  if (file) return LockFileOpening{.file = std::move(*file), .unavailable = std::nullopt};
  // The system's reason alone: the opening's own words name the path again.
  const platform::Error& failure = file.error();
  return LockFileOpening{
      .file = std::nullopt,
      .unavailable = platform::Error(fmt::format("cannot open {}", lock_path),
                                     failure.cause() != nullptr ? *failure.cause() : failure)};
}

Result<LockFile> GetFileLockWithTimeout(const std::string& lock_path,
                                        std::chrono::milliseconds timeout,
                                        const platform::sys::ThreadStarter& start) {
  auto opened = OpenLockFile(lock_path);
  if (!opened) return Fail(opened.error());
  if (!opened->file) return Fail(*opened->unavailable);
  return LockWithTimeout(std::move(*opened->file), timeout, start);
}

Result<LockFile> LockWithTimeout(LockFile file, std::chrono::milliseconds timeout,
                                 const platform::sys::ThreadStarter& start) {
  auto request = std::make_shared<LockRequest>(std::move(file));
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
  auto opened = OpenLockFile(path);
  if (!opened) {
    stopProcess(
        fmt::format("cannot acquire lock for qel config file, reason: {}", opened.error().text()));
  }
  // The plugin only reads the configuration: where it cannot lock, it reads without the lock.
  if (!opened->file) {
    NoteReadingWithoutLock(*opened->unavailable);
    return;
  }
  auto file = LockWithTimeout(std::move(*opened->file), timeout);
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
