/*
 * Exercises the context queries against real files in a temporary directory: which context is
 * returned, which error comes first, when the lock is taken and what is warned about. Each query
 * reads the file again, so a test can rewrite or remove one file between calls. The presence of
 * .qel.lock beside the configuration serves as the trace of a locked read.
 */
#include "pluginruntime/config/contexts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/text.h"
#include "pluginruntime/config/config_test_env.h"
#include "pluginruntime/log/log.h"

namespace pluginruntime::config {
namespace {

namespace fs = std::filesystem;
using ::testing::UnorderedElementsAre;
using ContextsTest = testing::ConfigEnvTest;

// Two contexts share the name dev and differ only in endpoint, so a test can tell which one was
// picked. The context mc is current for a type outside the supported ones.
constexpr const char* kConfig = R"(
contexts:
  - name: dev
    contextType: kubernetes
    clusterOpts: {endpoint: "https://first"}
  - name: dev
    contextType: kubernetes
    clusterOpts: {endpoint: "https://second"}
  - name: hub
    contextType: velmora
  - name: mc
    contextType: other-type
currentContext:
  kubernetes: dev
  velmora: hub
  other-type: mc
)";

TEST_F(ContextsTest, GetContextReadsUnderTheLock) {
  fs::path path = UseConfig("elsewhere/config.yaml");
  WriteConfig(path, kConfig);

  auto dev = GetContext("dev");
  ASSERT_TRUE(dev) << dev.error().text();
  EXPECT_EQ(dev->ClusterOpts->Endpoint, "https://first");  // the first of two with that name
  EXPECT_EQ(GetContext("nope").error().text(), "context nope not found");
  EXPECT_EQ(GetContext("").error().text(), "context name cannot be empty");

  // The lock file lies beside the configuration file, not in the home directory.
  EXPECT_TRUE(fs::exists(root_ / "elsewhere" / ".qel.lock"));
  // With QEL_CONFIG pointing elsewhere, the default location under the home directory must stay
  // untouched.
  EXPECT_FALSE(fs::exists(root_ / "home" / ".config"));
}

TEST_F(ContextsTest, EmptyNameIsCheckedAfterTheReadButBeforeDecoding) {
  struct Case {
    std::string content;  // empty: no file at all
    std::string error;
  };
  const std::vector<Case> cases = {
      {"", "context name cannot be empty"},
      {"- a top-level sequence\n", "context name cannot be empty"},
      {"contexts: text\n", "context name cannot be empty"},
      {"contexts: [\n",
       "failed to construct struct from config data: yaml: line 2, column 1: did not find "
       "expected node content (while parsing a flow node)"},
  };
  fs::path path = UseConfig("config.yaml");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    // Removing the previous row's file lets the row without content run with no file; removing a
    // file that is not there is no error.
    fs::remove(path);
    if (!c.content.empty()) WriteConfig(path, c.content);
    auto context = GetContext("");
    ASSERT_FALSE(context);
    EXPECT_EQ(context.error().text(), c.error);
  }
}

TEST_F(ContextsTest, ActiveContexts) {
  fs::path path = UseConfig("config.yaml");
  WriteConfig(path, kConfig);
  auto active = GetAllActiveContextsMap();
  ASSERT_TRUE(active) << active.error().text();
  ASSERT_EQ(active->size(), 2u);  // the unsupported type is left out
  EXPECT_EQ(active->at("kubernetes").ClusterOpts->Endpoint, "https://first");
  EXPECT_EQ(active->at("velmora").Name, "hub");
  EXPECT_THAT(GetAllActiveContextsList().value(), UnorderedElementsAre("dev", "hub"));
  // The unlocked read takes no lock and so creates no lock file.
  EXPECT_FALSE(fs::exists(root_ / ".qel.lock"));

  // A current context that is not defined gives an empty list, not an error. This step has to
  // follow the lock file check above, because a read that finds no active context is repeated
  // under the lock and creates that file.
  WriteConfig(path, "currentContext: {kubernetes: ghost}\n");
  EXPECT_TRUE(GetAllActiveContextsList().value().empty());
  fs::remove(path);
  EXPECT_TRUE(GetAllActiveContextsList().value().empty());

  // Valid YAML of the wrong shape is an error, unlike the missing file before it.
  WriteConfig(path, "contexts: text\n");
  auto failed = GetAllActiveContextsList();
  ASSERT_FALSE(failed);
  // The expected prefix is 39 characters long, colon included; the reason after it is left
  // unchecked.
  EXPECT_EQ(failed.error().text().substr(0, 39), "failed to convert node to ClientConfig:");
}

// Captures what the default logger writes on standard error.
class ActiveContextsWarningTest : public testing::ConfigEnvTest {
 protected:
  // The logger defaults are reset before the sink is installed, so that the reset cannot undo it.
  void SetUp() override {
    ConfigEnvTest::SetUp();
    log::ResetDefaultsForTesting();
    log::DefaultWriter().SetStderr([this](std::string_view s) { err_ += s; });
  }
  // The sink holds a pointer to this fixture, so the logger is reset while the fixture still
  // exists; a sink left in place would later append to a destroyed string.
  void TearDown() override {
    log::ResetDefaultsForTesting();
    ConfigEnvTest::TearDown();
  }
  std::string err_;
};

TEST_F(ActiveContextsWarningTest, NoActiveContextIsExplainedWithThePath) {
  struct Case {
    std::string name;
    std::string file;                    // the name QEL_CONFIG gives under the test's directory
    std::optional<std::string> content;  // none: no file at all
    std::string warnings;                // with PATH for the file's escaped path
  };
  // In the row with both types undefined the file lists velmora first, but the warnings start with
  // kubernetes, following the order of the supported types. The last two rows expect silence: one
  // active context is enough for the first read to be returned at once, even when the other type
  // names an undefined context.
  const std::vector<Case> cases = {
      {"no file", "config.yaml", std::nullopt, "[!] no client configuration at PATH\n"},
      {"empty file", "config.yaml", "",
       "[!] the client configuration PATH sets no current context\n"},
      {"no currentContext", "config.yaml", "contexts: [{name: dev, contextType: kubernetes}]\n",
       "[!] the client configuration PATH sets no current context\n"},
      {"empty current context", "config.yaml",
       "contexts: [{name: dev}]\ncurrentContext: {kubernetes: ''}\n",
       "[!] the client configuration PATH sets no current context\n"},
      // Only the supported types have a current context the commands can use.
      {"unsupported type only", "config.yaml",
       "contexts: [{name: mc}]\ncurrentContext: {other-type: mc}\n",
       "[!] the client configuration PATH sets no current context\n"},
      {"one undefined", "config.yaml",
       "contexts: [{name: dev}]\ncurrentContext: {velmora: ghost}\n",
       "[!] the client configuration PATH names the current context \"ghost\", which it does not "
       "define\n"},
      {"both undefined, in the types' order", "config.yaml",
       "currentContext: {velmora: \"gh\\tost\", kubernetes: \"sp\\\"ook\"}\n",
       "[!] the client configuration PATH names the current context \"sp\\\"ook\", which it does "
       "not define\n"
       "[!] the client configuration PATH names the current context \"gh\\tost\", which it does "
       "not define\n"},
#ifndef _WIN32  // no control characters in Windows file names
      {"control in the path", "con\x1b[1mfig.yaml", "{}\n",
       "[!] the client configuration PATH sets no current context\n"},
#endif
      {"control in the missing path", "con\nfig.yaml", std::nullopt,
       "[!] no client configuration at PATH\n"},
      {"an active context", "config.yaml", kConfig, ""},
      {"one active, one undefined", "config.yaml",
       "contexts: [{name: dev}]\ncurrentContext: {kubernetes: dev, velmora: ghost}\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path path = UseConfig(c.file);
    fs::remove(path);
    if (c.content) WriteConfig(path, *c.content);
    // The captured text would otherwise carry over from the case before.
    err_.clear();
    auto names = GetAllActiveContextsList();
    // Finding no active context still counts as success; only the warning explains it.
    ASSERT_TRUE(names) << names.error().text();
    std::string expected = c.warnings;
    const std::string shown = platform::text::EscapeControls(path.string());
    // Fills in the path at each PATH, twice in the row with two warnings. The search resumes
    // behind the inserted text, so a directory name that itself contains PATH is not replaced
    // again, which could loop forever.
    for (std::size_t at = expected.find("PATH"); at != std::string::npos;
         at = expected.find("PATH", at)) {
      expected.replace(at, 4, shown);
      at += shown.size();
    }
    EXPECT_EQ(err_, expected);
  }

#ifndef _WIN32  // the Windows C runtime cannot hold an empty variable: setting "" removes it
  UseEmptyConfig();
  err_.clear();
  EXPECT_TRUE(GetAllActiveContextsList().value().empty());
  // There is no path to show here, so the message names the variable instead.
  EXPECT_EQ(err_, "[!] QEL_CONFIG is empty, so no client configuration is read\n");
#endif
}

}  // namespace
}  // namespace pluginruntime::config
