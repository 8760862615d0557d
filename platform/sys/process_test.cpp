#include "platform/sys/process.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include <filesystem>
#endif

namespace platform::sys {
namespace {

// The same few children on both systems: POSIX tools here, the helper program built beside this
// test on Windows, where those tools are not there and the C runtime writes line ends as CR LF.
#ifdef _WIN32
constexpr const char* kLineEnd = "\r\n";

std::string Child() {
  wchar_t self[MAX_PATH];
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  return (std::filesystem::path(self).parent_path() / "process_test_child.exe").string();
}
// Copies standard input to standard output, writes "err" on standard error, then $EXTRA; exits 3.
std::vector<std::string> EchoCommand() { return {Child(), "echo", "EXTRA"}; }
std::vector<std::string> SleepCommand() { return {Child(), "sleep"}; }
// 100,000 bytes on standard output.
std::vector<std::string> FloodCommand() { return {Child(), "flood"}; }
#else
constexpr const char* kLineEnd = "\n";

std::vector<std::string> EchoCommand() {
  return {"sh", "-c", "cat; echo err >&2; echo \"$EXTRA\"; exit 3"};
}
std::vector<std::string> SleepCommand() { return {"sleep", "5"}; }
std::vector<std::string> FloodCommand() { return {"sh", "-c", "head -c 100000 /dev/zero"}; }
#endif

TEST(RunProcess, CollectsOutputAndStatus) {
  ProcessOptions options;
  options.argv = EchoCommand();
  options.env = {{"EXTRA", "extra value"}};
  options.stdin_data = "from stdin\n";
  auto result = RunProcess(options);
  ASSERT_TRUE(result) << result.error().text();
  EXPECT_EQ(result->exit_code, 3);
  EXPECT_EQ(result->out, std::string("from stdin") + kLineEnd + "extra value" + kLineEnd);
  EXPECT_EQ(result->err, std::string("err") + kLineEnd);
}

TEST(RunProcess, ReportsFailuresToStart) {
  ProcessOptions options;
  options.argv = {"no-such-program-for-secret-tests"};
  auto result = RunProcess(options);
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().text().find("cannot run no-such-program-for-secret-tests"),
            std::string::npos);
  EXPECT_FALSE(RunProcess(ProcessOptions{}));
}

TEST(RunProcess, StopsAtTimeLimitAndOutputBound) {
  ProcessOptions slow;
  slow.argv = SleepCommand();
  slow.timeout = std::chrono::milliseconds(100);
  auto timed_out = RunProcess(slow);
  ASSERT_FALSE(timed_out);
  EXPECT_EQ(timed_out.error().text(), slow.argv[0] + " timed out");

  ProcessOptions flood;
  flood.argv = FloodCommand();
  flood.max_output = 1000;
  EXPECT_FALSE(RunProcess(flood));
}

#ifdef _WIN32
// Windows passes one command line, not a list: what the child's C runtime makes of it is what we
// were given.
TEST(RunProcess, ArgumentsArriveUnchanged) {
  ProcessOptions options;
  options.argv = {Child(),      "args",      "two words", "",
                  "say \"hi\"", "C:\\dir\\", "a\\\"b",    "tab\there"};
  auto result = RunProcess(options);
  ASSERT_TRUE(result) << result.error().text();
  EXPECT_EQ(result->out,
            "[two words]\r\n[]\r\n[say \"hi\"]\r\n[C:\\dir\\]\r\n[a\\\"b]\r\n[tab\there]\r\n");
}
#endif

}  // namespace
}  // namespace platform::sys
