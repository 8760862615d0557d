/*
 * Checks the quota arithmetic on fixed texts, and the core count and thread start on the machine
 * that runs the tests.
 */
#include "platform/sys/threads.h"

#include <gtest/gtest.h>

#include <atomic>

namespace platform::sys {
namespace {

TEST(QuotaCores, RoundsAQuotaUpToWholeCores) {
  struct Case {
    const char* quota;
    const char* period;
    std::optional<std::size_t> cores;
  };
  for (const Case c : {
           // Rounding up adds the period less one before dividing: 150000 gives 249999 / 100000 =
           // 2, while an exact 100000 gives 199999 / 100000 = 1.
           Case{"100000", "100000", 1},
           Case{"150000", "100000", 2},
           Case{"50000\n", "100000\n", 1},
           Case{"400000", "100000", 4},
           Case{"max", "100000", std::nullopt},
           Case{"-1", "100000", std::nullopt},
           Case{"", "", std::nullopt},
           Case{"100000", "0", std::nullopt},
           Case{"12x", "100000", std::nullopt},
       }) {
    EXPECT_EQ(QuotaCores(c.quota, c.period), c.cores) << c.quota << " " << c.period;
  }
}

TEST(Threads, CountsTheCoresAndStartsWork) {
  EXPECT_GE(UsableCores(), 1u);
  EXPECT_LE(UsableCores(), std::max(1u, std::thread::hardware_concurrency()));
  EXPECT_EQ(HelperThreads(), std::min(UsableCores() - 1, kMaxHelpers));

  std::atomic<bool> ran = false;
  std::optional<std::jthread> thread = StartThread([&](const std::stop_token&) { ran = true; });
  ASSERT_TRUE(thread);
  // Joining first makes sure the work has run and its write to the captured flag is visible to the
  // check below.
  thread->join();
  EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace platform::sys
