#include "platform/sys/file_lock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/sys/process.h"

#ifdef _WIN32
#include <windows.h>
#endif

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
  std::string marker = path + ".held";
  std::filesystem::remove(marker);
  auto lock = LockFile::Open(path);
  ASSERT_TRUE(lock) << lock.error().text();

  ProcessOptions holder;
#ifdef _WIN32
  // The helper takes LockFileEx on the first byte.
  wchar_t self[MAX_PATH];
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  holder.argv = {(std::filesystem::path(self).parent_path() / "process_test_child.exe").string(),
                 "lock", path, marker};
#else
  holder.argv = {"python3", "-c",
                 "import fcntl,sys,time\n"
                 "f=open(sys.argv[1],'a')\n"
                 "fcntl.flock(f,fcntl.LOCK_EX)\n"
                 "open(sys.argv[2],'w').close()\n"
                 "time.sleep(0.5)\n",
                 path, marker};
#endif
  std::thread runner([&] { EXPECT_TRUE(RunProcess(holder)); });
  // Wait until the other process holds the lock (its start may be slow on a busy machine).
  bool held = false;
  for (int i = 0; i < 3000 && !held; ++i) {
    held = std::filesystem::exists(marker);
    if (!held) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!held) {
    runner.join();
    FAIL() << "the helper process never took the lock";
  }
  auto busy = lock->TryLock();
  EXPECT_TRUE(busy && !*busy);
  // The blocking lock returns once the other process lets go.
  EXPECT_TRUE(lock->Lock());
  EXPECT_TRUE(lock->Unlock());
  runner.join();
  std::filesystem::remove(path);
  std::filesystem::remove(marker);
}

TEST(LockFile, OpenFailsInMissingDirectory) {
  auto lock = LockFile::Open("/nonexistent-dir-for-test/.lock");
  ASSERT_FALSE(lock);
  EXPECT_NE(lock.error().text().find("No such file"), std::string::npos);
}

}  // namespace
}  // namespace platform::sys
