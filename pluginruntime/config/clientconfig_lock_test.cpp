#include "pluginruntime/config/clientconfig_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/sys/file_lock.h"
#include "platform/sys/process.h"
#include "platform/sys/threads_testing.h"
#include "pluginruntime/config/config_factory.h"
#include "pluginruntime/config/config_test_env.h"

namespace pluginruntime::config {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::sys::LockFile;
using ConfigLockTest = testing::ConfigEnvTest;

// Waits (bounded) until a file appears; false when it never does.
bool WaitForFile(const fs::path& path) {
  for (int i = 0; i < 3000; ++i) {
    if (fs::exists(path)) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

// Whether a separate open of the lock file could take the lock at once.
bool LockIsFree(const fs::path& lock_path) {
  auto probe = LockFile::Open(lock_path.string());
  if (!probe) return false;
  auto got = probe->TryLock();
  return got && *got;
}

TEST_F(ConfigLockTest, LockedReadCreatesPrivateDirectoryAndLockFileOnly) {
  fs::path config = UseConfig("a/b/config.yaml");
  auto tree = getConfigNode();
  ASSERT_TRUE(tree) << tree.error().text();
  EXPECT_TRUE(tree->IsMapping() && tree->entries.empty());

  for (const fs::path& dir : {root_ / "a", root_ / "a" / "b"}) {
    ASSERT_TRUE(fs::is_directory(dir)) << dir;
#ifndef _WIN32  // no permission bits there; the owner-only ACL is tested in platform/sys
    EXPECT_EQ(fs::status(dir).permissions() & fs::perms::all, fs::perms::owner_all) << dir;
#endif
  }
  EXPECT_TRUE(fs::exists(root_ / "a" / "b" / ".qel.lock"));
  EXPECT_FALSE(fs::exists(config));
  EXPECT_TRUE(LockIsFree(root_ / "a" / "b" / ".qel.lock"));
}

TEST_F(ConfigLockTest, EmptyConfigPathLocksInTheCurrentDirectory) {
#ifdef _WIN32
  GTEST_SKIP() << "the Windows C runtime cannot hold an empty variable: setting \"\" removes it";
#endif
  fs::path saved = fs::current_path();
  fs::current_path(root_);
  setenv("QEL_CONFIG", "", 1);
  auto tree = getConfigNode();
  fs::current_path(saved);
  ASSERT_TRUE(tree) << tree.error().text();
  EXPECT_TRUE(tree->entries.empty());
  EXPECT_TRUE(fs::exists(root_ / ".qel.lock"));
}

TEST_F(ConfigLockTest, FailedReadReleasesTheLock) {
  fs::path config = UseConfig("config.yaml");
  WriteConfig(config, "contexts: [\n");
  SetQelConfigLockTimeout(5s);
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto tree = getConfigNode();
    ASSERT_FALSE(tree);
    EXPECT_EQ(tree.error().text().substr(0, 43), "failed to construct struct from config data");
    EXPECT_TRUE(LockIsFree(root_ / ".qel.lock"));
  }
}

// The host CLI locks the same file with flock from another process: we wait for it, then go on.
TEST_F(ConfigLockTest, WaitsForAnotherProcessHoldingTheLock) {
#ifdef _WIN32
  GTEST_SKIP()
      << "the holder is a python3 script; platform_sys_test covers another process's LockFileEx";
#endif
  fs::path dir = root_ / "shared";
  fs::create_directories(dir);
  UseConfig("shared/config.yaml");

  platform::sys::ProcessOptions holder;
  holder.argv = {"python3", "-c",
                 "import fcntl,os,sys,time\n"
                 "d=sys.argv[1]\n"
                 "f=open(os.path.join(d,'.qel.lock'),'a')\n"
                 "fcntl.flock(f,fcntl.LOCK_EX)\n"
                 "open(os.path.join(d,'held'),'w').close()\n"
                 "time.sleep(0.3)\n"
                 "open(os.path.join(d,'released'),'w').close()\n"
                 "fcntl.flock(f,fcntl.LOCK_UN)\n"
                 "time.sleep(0.3)\n",
                 dir.string()};
  holder.timeout = 60s;
  int holder_status = -1;
  std::thread runner([&] {
    auto ran = platform::sys::RunProcess(holder);
    holder_status = ran ? ran->exit_code : -2;
  });
  ASSERT_TRUE(WaitForFile(dir / "held"));

  AcquireQelConfigLock();
  // The holder marks the release before it unlocks, so the marker proves we waited.
  EXPECT_TRUE(fs::exists(dir / "released"));
  EXPECT_FALSE(LockIsFree(dir / ".qel.lock"));
  ReleaseQelConfigLock();
  ReleaseQelConfigLock();  // holding nothing: no effect
  EXPECT_TRUE(LockIsFree(dir / ".qel.lock"));

  runner.join();
  EXPECT_EQ(holder_status, 0);
}

// Each request has its own background task, started right after the last one ended: every one
// of many requests in a row gets the free lock at once. On Windows a task started while the
// previous one was still ending now and then never ran; two busy threads make such overlaps
// likely even on an idle machine.
TEST_F(ConfigLockTest, ManyRequestsInARowEachGetTheFreeLock) {
  fs::path lock_path = root_ / ".qel.lock";
  std::atomic<bool> stop = false;
  std::vector<std::thread> busy;
  for (int i = 0; i < 2; ++i) {
    busy.emplace_back([&] {
      while (!stop.load(std::memory_order_relaxed)) {
      }
    });
  }
  for (int request = 0; request < 300; ++request) {
    auto locked = GetFileLockWithTimeout(lock_path.string(), 10s);
    EXPECT_TRUE(locked) << "request " << request << ": " << locked.error().text();
    if (!locked) break;
  }
  stop = true;
  for (std::thread& thread : busy) thread.join();
}

TEST_F(ConfigLockTest, TimeLimitAbandonsTheRequestWhichLaterLetsGo) {
  fs::path lock_path = root_ / ".qel.lock";
  auto holder = LockFile::Open(lock_path.string());
  ASSERT_TRUE(holder);
  ASSERT_TRUE(holder->Lock());

  auto timed_out = GetFileLockWithTimeout(lock_path.string(), 50ms);
  ASSERT_FALSE(timed_out);
  EXPECT_EQ(timed_out.error().text(), "timeout waiting for lock");

  // Once the holder lets go, the abandoned request takes the lock and must release it again. Should
  // it keep the lock, one of two later requests would almost surely wait in vain.
  ASSERT_TRUE(holder->Unlock());
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto later = GetFileLockWithTimeout(lock_path.string(), 30s);
    ASSERT_TRUE(later) << later.error().text();
    EXPECT_TRUE(later->Unlock());
  }
}

// With no thread to spare, the request waits on this thread: it takes a free lock, one that its
// holder lets go while it waits, and gives up at the time limit while the lock stays held.
TEST_F(ConfigLockTest, WithoutAThreadTheCallingThreadWaitsForTheLock) {
  fs::path lock_path = root_ / ".qel.lock";
  const platform::sys::LimitedStarter no_thread(0);
  {
    auto free = GetFileLockWithTimeout(lock_path.string(), 10s, no_thread);
    ASSERT_TRUE(free) << free.error().text();
    EXPECT_FALSE(LockIsFree(lock_path));
  }
  auto holder = LockFile::Open(lock_path.string());
  ASSERT_TRUE(holder);
  ASSERT_TRUE(holder->Lock());
  auto timed_out = GetFileLockWithTimeout(lock_path.string(), 30ms, no_thread);
  ASSERT_FALSE(timed_out);
  EXPECT_EQ(timed_out.error().text(), "timeout waiting for lock");

  std::thread release([&] {
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(holder->Unlock());
  });
  auto waited = GetFileLockWithTimeout(lock_path.string(), 30s, no_thread);
  release.join();
  ASSERT_TRUE(waited) << waited.error().text();
  EXPECT_EQ(no_thread.asked(), 3u);
}

TEST_F(ConfigLockTest, TimeoutStopsTheProcess) {
  UseConfig("config.yaml");
  auto holder = LockFile::Open((root_ / ".qel.lock").string());
  ASSERT_TRUE(holder);
  ASSERT_TRUE(holder->Lock());
  SetQelConfigLockTimeout(50ms);
  EXPECT_EXIT(AcquireQelConfigLock(), ::testing::ExitedWithCode(1),
              "^cannot acquire lock for qel config file, reason: timeout waiting for lock\n$");
  EXPECT_EXIT((void)getConfigNode(), ::testing::ExitedWithCode(1),
              "^cannot acquire lock for qel config file, reason: timeout waiting for lock\n$");
}

TEST_F(ConfigLockTest, UnopenableLockFileStopsTheProcess) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows reports a file in place of a folder as a missing path, not ENOTDIR";
#endif
  // A plain file where the lock file's directory should be.
  WriteConfig(root_ / "blocker", "");
  UseConfig("blocker/config.yaml");
  EXPECT_EXIT(AcquireQelConfigLock(), ::testing::ExitedWithCode(1),
              "^cannot acquire lock for qel config file, reason: open .*/blocker/.qel.lock: Not a "
              "directory\n$");
}

}  // namespace
}  // namespace pluginruntime::config
