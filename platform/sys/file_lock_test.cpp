#include "platform/sys/file_lock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/sys/process.h"

namespace platform::sys {
namespace {

std::string TempPath(const char* name) {
  return (std::filesystem::temp_directory_path() /
          (std::string(name) + "." + std::to_string(getpid())))
      .string();
}

// Another process takes flock on the same file, as the host CLI does.
TEST(LockFile, SeesLockHeldByAnotherProcess) {
  std::string path = TempPath("secret-lock");
  auto lock = LockFile::Open(path);
  ASSERT_TRUE(lock) << lock.error().text();

  ProcessSpec holder;
  holder.argv = {"python3", "-c",
                 "import fcntl,sys,time\n"
                 "f=open(sys.argv[1],'a')\n"
                 "fcntl.flock(f,fcntl.LOCK_EX)\n"
                 "print('held',flush=True)\n"
                 "time.sleep(0.5)\n",
                 path};
  std::thread runner([&] { ASSERT_TRUE(RunProcess(holder)); });
  // Wait until the helper holds the lock, then check that we cannot take it.
  bool seen_busy = false;
  for (int i = 0; i < 200 && !seen_busy; ++i) {
    auto got = lock->TryLock();
    ASSERT_TRUE(got);
    if (!*got) {
      seen_busy = true;
    } else {
      ASSERT_TRUE(lock->Unlock());
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  EXPECT_TRUE(seen_busy);
  // The blocking lock returns once the other process lets go.
  EXPECT_TRUE(lock->Lock());
  runner.join();
  EXPECT_TRUE(lock->Unlock());
  std::filesystem::remove(path);
}

TEST(LockFile, OpenFailsInMissingDirectory) {
  auto lock = LockFile::Open("/nonexistent-dir-for-test/.lock");
  ASSERT_FALSE(lock);
  EXPECT_NE(lock.error().text().find("No such file"), std::string::npos);
}

}  // namespace
}  // namespace platform::sys
