#include "platform/sys/process.h"

#include <gtest/gtest.h>

namespace platform::sys {
namespace {

TEST(RunProcess, CollectsOutputAndStatus) {
  ProcessSpec spec;
  spec.argv = {"sh", "-c", "cat; echo err >&2; echo \"$EXTRA\"; exit 3"};
  spec.env = {{"EXTRA", "extra value"}};
  spec.stdin_data = "from stdin\n";
  auto result = RunProcess(spec);
  ASSERT_TRUE(result) << result.error().text();
  EXPECT_EQ(result->exit_code, 3);
  EXPECT_EQ(result->out, "from stdin\nextra value\n");
  EXPECT_EQ(result->err, "err\n");
}

TEST(RunProcess, ReportsFailuresToStart) {
  ProcessSpec spec;
  spec.argv = {"no-such-program-for-secret-tests"};
  auto result = RunProcess(spec);
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().text().find("cannot run no-such-program-for-secret-tests"), std::string::npos);
  EXPECT_FALSE(RunProcess(ProcessSpec{}));
}

TEST(RunProcess, StopsAtTimeLimitAndOutputBound) {
  ProcessSpec slow;
  slow.argv = {"sleep", "5"};
  slow.timeout = std::chrono::milliseconds(100);
  auto timed_out = RunProcess(slow);
  ASSERT_FALSE(timed_out);
  EXPECT_EQ(timed_out.error().text(), "sleep timed out");

  ProcessSpec flood;
  flood.argv = {"sh", "-c", "head -c 100000 /dev/zero"};
  flood.max_output = 1000;
  EXPECT_FALSE(RunProcess(flood));
}

}  // namespace
}  // namespace platform::sys
