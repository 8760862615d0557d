// Many plugin processes reading the client configuration while the host CLI rewrites it under the
// configuration lock: every run gets its turn and reads a whole file.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/sys/process.h"
#include "tests/e2e/plugin_fixture.h"

namespace e2e {
namespace {

// The host CLI's way of writing the file: flock on the .qel.lock beside it, a new file renamed
// over the old, the lock held a moment longer as a slow writer would. It alternates between two
// versions of the configuration until the stop file appears, and reports how often it wrote.
constexpr const char* kWriter = R"(
import fcntl, os, sys, time
config, first, second, ready, stop = sys.argv[1:6]
versions = [open(first).read(), open(second).read()]
lock = open(os.path.join(os.path.dirname(config), ".qel.lock"), "a+")
writes = 0
while not os.path.exists(stop):
    fcntl.flock(lock, fcntl.LOCK_EX)
    tmp = config + ".tmp"
    with open(tmp, "w") as f:
        f.write(versions[writes % 2])
        f.flush()
        os.fsync(f.fileno())
    os.rename(tmp, config)
    writes += 1
    if writes == 1:
        open(ready, "w").close()
    time.sleep(0.005)
    fcntl.flock(lock, fcntl.LOCK_UN)
    time.sleep(0.001)
print(writes)
)";

using LockContentionTest = PluginTest;

TEST_F(LockContentionTest, ConcurrentReadersAllSucceedWhileTheHostRewrites) {
  service_->Put(kNamespace, "secretstorepolicies", {{"metadata", {{"name", "team1-db"}}}});
  RunResult alone = Run({"policy", "list"});
  ASSERT_EQ(alone.status, 0) << alone.err;
  ASSERT_EQ(alone.out, "NAME\nteam1-db\n");

  // Two versions that lead to the same answer: the second has another, non-current context.
  tests::support::ContextOptions other = DefaultContext();
  other.name = "other";
  other.current = false;
  other.namespace_name = "elsewhere";
  ASSERT_TRUE(tests::common::WriteFile(dir_.File("first.yaml"),
                                       tests::support::ClientConfigYAML({DefaultContext()})));
  ASSERT_TRUE(tests::common::WriteFile(
      dir_.File("second.yaml"), tests::support::ClientConfigYAML({other, DefaultContext()})));
  ASSERT_TRUE(tests::common::WriteFile(dir_.File("writer.py"), kWriter));

  platform::sys::ProcessOptions writer;
  writer.argv = {"python3",
                 dir_.File("writer.py"),
                 config_,
                 dir_.File("first.yaml"),
                 dir_.File("second.yaml"),
                 dir_.File("ready"),
                 dir_.File("stop")};
  writer.timeout = std::chrono::seconds(120);  // a hang guard only
  platform::Result<platform::sys::ProcessResult> written;
  std::thread host([&] { written = platform::sys::RunProcess(writer); });
  // The readers start once the writer holds the lock for the first time.
  for (int i = 0; i < 6000 && !std::filesystem::exists(dir_.File("ready")); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  bool ready = std::filesystem::exists(dir_.File("ready"));

  std::vector<RunResult> runs(ready ? 20 : 0);
  std::vector<std::thread> readers;
  for (RunResult& run : runs) readers.emplace_back([&] { run = Run({"policy", "list"}); });
  for (std::thread& reader : readers) reader.join();
  ASSERT_TRUE(tests::common::WriteFile(dir_.File("stop"), ""));
  host.join();

  ASSERT_TRUE(ready) << "the writer never took the lock";
  ASSERT_TRUE(written) << written.error().text();
  EXPECT_EQ(written->exit_code, 0) << written->err;
  EXPECT_GT(std::stoi(written->out.empty() ? "0" : written->out), 1);
  for (const RunResult& run : runs) {
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, alone.out);
    EXPECT_EQ(run.err, "");
  }
  EXPECT_EQ(service_->requests().size(), runs.size() + 1);
}

}  // namespace
}  // namespace e2e
