// A large answer listed by a user who may start hardly any threads: every thread of the plugin is
// optional, so the output is the same as without a limit, only slower. Release build only (the
// sanitizers start threads of their own); needs root, to run the plugin as a user of its own.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "platform/sys/process.h"
#include "tests/e2e/plugin_fixture.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// A list of key-value secrets of about 36 MiB, above the size from which helper threads write an
// array, in items of about 9 KiB; each ends with a certificate, after which a YAML run starts at
// the start of a line.
std::string LargeListAnswer() {
  std::string certificate = "-----BEGIN CERTIFICATE-----\\n";
  for (int line = 0; line < 24; ++line)
    certificate += std::string(64, "ABCDEFGH"[line % 8]) + "\\n";
  certificate += "-----END CERTIFICATE-----\\n";
  std::string answer = R"({"apiVersion":"secretstore.qel.io/v1alpha1","items":[)";
  for (int i = 0; i < 4096; ++i) {
    if (i > 0) answer += ',';
    answer += fmt::format(
        R"({{"kind":"KeyValueSecret","metadata":{{"name":"item-{:05}","namespace":"team1"}},)"
        R"("spec":{{"notes":"{}","port":"5432","enabled":true,"z.crt":"{}"}}}})",
        i, std::string(7000, static_cast<char>('a' + i % 26)), certificate);
  }
  answer += R"(],"kind":"List","metadata":{"resourceVersion":"7"}})";
  return answer;
}

// A user id that no process runs as: the limit on processes counts that user's threads alone.
int UnusedUserID() {
  std::set<int> used;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
    std::ifstream status(entry.path() / "status");
    for (std::string line; std::getline(status, line);) {
      if (line.starts_with("Uid:")) used.insert(std::stoi(line.substr(4)));
    }
  }
  int uid = 61000 + static_cast<int>(getpid() % 1000);
  while (used.contains(uid)) ++uid;
  return uid;
}

using ThreadLimitTest = PluginTest;

TEST_F(ThreadLimitTest, ALargeListPrintsTheSameUnderAThreadLimit) {
#ifndef SECRET_E2E_RELEASE
  GTEST_SKIP() << "a release build's test";
#endif
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the plugin as a user of its own";
  if (WindowsPlugin() || EmulatedPlugin()) GTEST_SKIP() << "the Linux build of this machine only";
  const std::string uid = std::to_string(UnusedUserID());
  platform::sys::ProcessOptions chown;
  chown.argv = {"chown", "-R", uid, dir_.path()};
  auto owned = platform::sys::RunProcess(chown);
  ASSERT_TRUE(owned && owned->exit_code == 0) << (owned ? owned->err : owned.error().text());

  const std::string answer = LargeListAnswer();
  ASSERT_GE(answer.size(), std::size_t{32} << 20);
  for (const std::vector<std::string>& form :
       {std::vector<std::string>{}, {"-o", "json"}, {"-o", "yaml"}}) {
    std::string unlimited;
    for (const char* limit : {"", "1", "2", "4"}) {
      platform::sys::ProcessOptions child;
      if (*limit != '\0') child.argv = {"prlimit", fmt::format("--nproc={0}:{0}", limit)};
      // setpriv takes a bare number: no user of that id need exist.
      child.argv.insert(child.argv.end(), {"setpriv", "--reuid=" + uid, "--regid=" + uid});
      child.argv.insert(child.argv.end(), {"--clear-groups", "--"});
      child.argv.push_back(PluginCommand().back());
      child.argv.push_back("list");
      child.argv.insert(child.argv.end(), form.begin(), form.end());
      child.env = {{"HOME", dir_.path()},
                   {"QEL_CONFIG", config_},
                   {"QEL_CLI_LOG_LEVEL", ""},
                   {"NO_COLOR", "1"}};
      child.timeout = kRunTimeLimit;
      child.max_output = std::size_t{256} << 20;
      service_->Script({.body = answer});
      auto run = platform::sys::RunProcess(child);
      const std::string what = fmt::format("{} with RLIMIT_NPROC {}", fmt::join(form, " "),
                                           *limit != '\0' ? limit : "unlimited");
      ASSERT_TRUE(run) << what << ": " << run.error().text();
      EXPECT_EQ(run->exit_code, 0) << what << ": " << run->err;
      EXPECT_EQ(run->err, "") << what;
      if (*limit == '\0') {
        ASSERT_NE(run->out.find("item-04095"), std::string::npos) << what;
        unlimited = std::move(run->out);
      } else {
        EXPECT_TRUE(run->out == unlimited)
            << what << ": " << run->out.size() << " bytes against " << unlimited.size();
      }
    }
  }
}

}  // namespace
}  // namespace e2e
