#include "platform/sys/process.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>

#include <filesystem>
#endif

namespace platform::sys {
namespace {

#ifdef _WIN32
// The helper program built beside this test.
std::string Child() {
  wchar_t self[MAX_PATH];
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  return (std::filesystem::path(self).parent_path() / "process_test_child.exe").string();
}

TEST(RunProcess, CollectsOutputAndStatus) {
  ProcessOptions options;
  options.argv = {Child(), "echo", "EXTRA"};
  options.env = {{"EXTRA", "extra value"}};
  options.stdin_data = "from stdin\n";
  auto result = RunProcess(options);
  ASSERT_TRUE(result) << result.error().text();
  EXPECT_EQ(result->exit_code, 3);
  EXPECT_EQ(result->out, "from stdin\r\nextra value\r\n");
  EXPECT_EQ(result->err, "err\r\n");
}

// What the child's C runtime makes of the command line is what we were given.
TEST(RunProcess, ArgumentsArriveUnchanged) {
  ProcessOptions options;
  options.argv = {Child(), "args", "two words", "", "say \"hi\"", "C:\\dir\\", "a\\\"b", "tab\there"};
  auto result = RunProcess(options);
  ASSERT_TRUE(result) << result.error().text();
  EXPECT_EQ(result->out, "[two words]\r\n[]\r\n[say \"hi\"]\r\n[C:\\dir\\]\r\n[a\\\"b]\r\n[tab\there]\r\n");
}

TEST(RunProcess, ReportsFailuresToStart) {
  ProcessOptions options;
  options.argv = {"no-such-program-for-secret-tests"};
  auto result = RunProcess(options);
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().text().find("cannot run no-such-program-for-secret-tests"), std::string::npos);
  EXPECT_FALSE(RunProcess(ProcessOptions{}));
}

TEST(RunProcess, StopsAtTimeLimitAndOutputBound) {
  ProcessOptions slow;
  slow.argv = {Child(), "sleep"};
  slow.timeout = std::chrono::milliseconds(100);
  auto timed_out = RunProcess(slow);
  ASSERT_FALSE(timed_out);
  EXPECT_EQ(timed_out.error().text(), Child() + " timed out");

  ProcessOptions flood;
  flood.argv = {Child(), "flood"};
  flood.max_output = 1000;
  EXPECT_FALSE(RunProcess(flood));
}
#else

TEST(RunProcess, CollectsOutputAndStatus) {
  ProcessOptions options;
  options.argv = {"sh", "-c", "cat; echo err >&2; echo \"$EXTRA\"; exit 3"};
  options.env = {{"EXTRA", "extra value"}};
  options.stdin_data = "from stdin\n";
  auto result = RunProcess(options);
  ASSERT_TRUE(result) << result.error().text();
  EXPECT_EQ(result->exit_code, 3);
  EXPECT_EQ(result->out, "from stdin\nextra value\n");
  EXPECT_EQ(result->err, "err\n");
}

TEST(RunProcess, ReportsFailuresToStart) {
  ProcessOptions options;
  options.argv = {"no-such-program-for-secret-tests"};
  auto result = RunProcess(options);
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().text().find("cannot run no-such-program-for-secret-tests"), std::string::npos);
  EXPECT_FALSE(RunProcess(ProcessOptions{}));
}

TEST(RunProcess, StopsAtTimeLimitAndOutputBound) {
  ProcessOptions slow;
  slow.argv = {"sleep", "5"};
  slow.timeout = std::chrono::milliseconds(100);
  auto timed_out = RunProcess(slow);
  ASSERT_FALSE(timed_out);
  EXPECT_EQ(timed_out.error().text(), "sleep timed out");

  ProcessOptions flood;
  flood.argv = {"sh", "-c", "head -c 100000 /dev/zero"};
  flood.max_output = 1000;
  EXPECT_FALSE(RunProcess(flood));
}

#endif

}  // namespace
}  // namespace platform::sys
