// scripts/demo against this build: the tour through the real plugin, a failing step, and the
// --shell mode that leaves the service running.
#include <signal.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>

#include "platform/sys/process.h"
#include "tests/common/files.h"

namespace tools::secret_store_dev {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// A `std::string` must not be built from a null pointer, so an unset variable becomes an empty
// text.
std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// Each test gets its own `tmp_`, which serves as the script's TMPDIR. Whatever the script leaves
// behind there can then be seen by `TmpIsEmpty`.
class DemoTest : public ::testing::Test {
 protected:
  // Skipping in `SetUp` keeps the test body from running, so a build without the plugin reports
  // skipped tests and not failures.
  void SetUp() override {
    if (!std::filesystem::exists(Env("SECRET_BINARY_DIR") + "/bin/secret")) {
      GTEST_SKIP() << "the plugin is not part of this build";
    }
  }

  // Runs scripts/demo with its temporary files under `tmp_`.
  platform::sys::ProcessResult Demo(const std::vector<std::string>& args,
                                    const std::string& build_dir) {
    // The script is handed to bash by path, so it needs no execute permission; the test's
    // arguments follow it.
    std::vector<std::string> argv = {"bash", Env("SECRET_SOURCE_DIR") + "/scripts/demo"};
    argv.insert(argv.end(), args.begin(), args.end());
    platform::sys::ProcessOptions child;
    child.argv = argv;
    child.env = {{"SECRET_DEMO_SKIP_SETUP", "1"},
                 {"SECRET_DEMO_BUILD_DIR", build_dir},
                 {"TMPDIR", tmp_.path()}};
    child.timeout = std::chrono::minutes(5);  // guards against a hang only
    auto run = platform::sys::RunProcess(child);
    // `ASSERT_TRUE` returns without a value and cannot be used in this function. A run that did
    // not start is recorded here, and the exit code -1 below then fails the callers' checks for 0.
    EXPECT_TRUE(run) << run.error().text();
    return run.value_or(platform::sys::ProcessResult{-1, "", ""});
  }

  bool TmpIsEmpty() const { return std::filesystem::is_empty(tmp_.path()); }

  tests::common::TempDir tmp_;
};

TEST_F(DemoTest, TourRunsEveryCommandAndCleansUp) {
  auto run = Demo({}, Env("SECRET_BINARY_DIR"));
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  // Pieces that begin with "\n$ " tie a command to the start of a line, and those that run on past
  // it also fix the output that follows directly. Each piece is searched for by itself, so the
  // order of the steps is not checked.
  const char* pieces[] = {
      "\n$ secret policy create -f policy.yaml\nPolicy 'team1-readers' is created successfully.\n",
      "\n$ secret policy get team1-readers -o json\n{\n",
      "\"name\": \"team1-readers\"",
      "\n$ secret policy update -f policy-update.yaml\nPolicy 'team1-readers' is updated "
      "successfully.\n",
      "Role 'team1-app' is created successfully.",
      "Role 'team1-app' is updated successfully.",
      "\n$ secret get team1-db\n",
      "rotated-demo-password",
      "\n$ secret delete team1-db --yes\nSecret 'team1-db' is deleted successfully.\n",
      "Policy 'team1-readers' is deleted successfully.",
      "POST /apis/secretstore.qel.io/v1alpha1/namespaces/team1/keyvaluesecrets 201\n",
      "Tour complete.",
  };
  for (const char* piece : pieces) EXPECT_THAT(run.out, HasSubstr(piece));
  EXPECT_THAT(run.err, Not(HasSubstr("[x]")));
  // The script has ended by now, so anything still in the folder is something it failed to clean
  // up.
  EXPECT_TRUE(TmpIsEmpty());
}

// A plugin whose create the service refuses: the failed step stops the tour.
TEST_F(DemoTest, ARefusedStepFailsTheTourAndCleansUp) {
  tests::common::TempDir build;
  std::filesystem::create_directory(build.path() + "/bin");
  std::filesystem::create_symlink(Env("SECRET_BINARY_DIR") + "/bin/secret-store-dev",
                                  build.path() + "/bin/secret-store-dev");
  ASSERT_TRUE(tests::common::WriteExecutable(
      build.path() + "/bin/secret",
      "#!/bin/sh\necho '[x] failed to create policy: 409 Conflict' >&2\nexit 1\n"));
  auto run = Demo({}, build.path());
  EXPECT_NE(run.exit_code, 0);
  // The message has to carry the plugin's own exit status, 1, and the command that failed.
  EXPECT_THAT(
      run.err,
      HasSubstr("demo: this step failed (exit status 1): secret policy create -f policy.yaml"));
  EXPECT_THAT(run.out, Not(HasSubstr("Tour complete.")));
  EXPECT_TRUE(TmpIsEmpty());
}

TEST_F(DemoTest, ShellModeLeavesAWorkingServiceAndSaysHowToStopIt) {
  // The script returns while its service keeps running, so from here on the test has to stop that
  // process itself.
  auto run = Demo({"--shell"}, Env("SECRET_BINARY_DIR"));
  ASSERT_EQ(run.exit_code, 0) << run.err;
  std::smatch stop;
  // Group 1 is the process number and group 2 the folder to delete. The matches point into
  // `run.err`, which must stay unchanged while `stop` is in use.
  ASSERT_TRUE(
      std::regex_search(run.err, stop, std::regex("Stop it with: kill ([0-9]+) && rm -rf (\\S+)")))
      << run.err;
  int pid = std::stoi(stop[1]);
  // Standard output is exactly the two lines a shell evaluates.
  EXPECT_TRUE(std::regex_match(
      run.out, std::regex("export QEL_CONFIG=\\S+\nexport PATH=\\S+:\"\\$PATH\"\n")))
      << run.out;

  platform::sys::ProcessOptions shell;
  // The output ends in a newline, so the commands added here start on a line of their own and run
  // in the same bash with the exported variables. `command -v` runs only if listing the policies
  // worked.
  shell.argv = {"bash", "-c", run.out + "secret policy list -o json && command -v secret"};
  shell.timeout = std::chrono::minutes(1);
  // The result is judged only after the `kill`, because a failed `ASSERT_TRUE` leaves the test at
  // once and would leave the service running.
  auto used = platform::sys::RunProcess(shell);
  ::kill(pid, SIGTERM);
  ASSERT_TRUE(used) << used.error().text();
  EXPECT_EQ(used->exit_code, 0) << used->err;
  // No policy has been created in this mode, so the list from a working service is empty.
  EXPECT_THAT(used->out, HasSubstr("\"items\": []"));
  std::string plugin_line = Env("SECRET_BINARY_DIR");
  // With a newline in front, the path must begin a line, which shows that `secret` was found in
  // this build's folder and not elsewhere on the PATH.
  plugin_line.insert(0, 1, '\n');
  EXPECT_THAT(used->out, HasSubstr(plugin_line + "/bin/secret\n"));
}

}  // namespace
}  // namespace tools::secret_store_dev
