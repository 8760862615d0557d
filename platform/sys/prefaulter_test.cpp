#include "platform/sys/prefaulter.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/sys/threads_testing.h"

namespace platform::sys {
namespace {

constexpr std::size_t kBytes = std::size_t{8} << 20;

// The thread starts with the first range and only then; what it backs is left as it was (the
// buffer's bytes are not written), and a stop ends the backing for good.
TEST(Prefaulter, BacksOnOneThreadStartedOnceUntilStopped) {
  auto buffer = std::make_unique<char[]>(kBytes);
  buffer[0] = 'a';
  buffer[kBytes - 1] = 'z';
  const LimitedStarter start(1);
  Prefaulter prefaulter(start);
  EXPECT_EQ(start.asked(), 0u);
  prefaulter.Add(buffer.get(), kBytes / 2);
  prefaulter.Add(buffer.get() + kBytes / 2, kBytes / 2);
  EXPECT_EQ(start.asked(), 1u);
  prefaulter.Stop();
  EXPECT_FALSE(prefaulter.backing());
  prefaulter.Add(buffer.get(), kBytes);
  EXPECT_EQ(start.asked(), 1u);
  EXPECT_EQ(buffer[0], 'a');
  EXPECT_EQ(buffer[kBytes - 1], 'z');
}

// With no thread to spare, nothing is backed ahead and no start is asked for again; destroying it
// without a stop is fine either way.
TEST(Prefaulter, BacksNothingWhenNoThreadStarts) {
  auto buffer = std::make_unique<char[]>(kBytes);
  const LimitedStarter start(0);
  {
    Prefaulter prefaulter(start);
    EXPECT_TRUE(prefaulter.backing());
    prefaulter.Add(buffer.get(), kBytes);
    EXPECT_FALSE(prefaulter.backing());
    prefaulter.Add(buffer.get(), kBytes);
    EXPECT_EQ(start.asked(), 1u);
  }
  Prefaulter started;
  started.Add(buffer.get(), kBytes);
}

}  // namespace
}  // namespace platform::sys
