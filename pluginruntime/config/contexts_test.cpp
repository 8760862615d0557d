#include "pluginruntime/config/contexts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "pluginruntime/config/config_test_env.h"

namespace pluginruntime::config {
namespace {

namespace fs = std::filesystem;
using ::testing::UnorderedElementsAre;
using ContextsTest = testing::ConfigEnvTest;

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
      {"contexts: [\n", "failed to construct struct from config data: yaml: line 2, column 1: did not find "
                        "expected node content (while parsing a flow node)"},
  };
  fs::path path = UseConfig("config.yaml");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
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

  WriteConfig(path, "currentContext: {kubernetes: ghost}\n");
  EXPECT_TRUE(GetAllActiveContextsList().value().empty());
  fs::remove(path);
  EXPECT_TRUE(GetAllActiveContextsList().value().empty());

  WriteConfig(path, "contexts: text\n");
  auto failed = GetAllActiveContextsList();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().text().substr(0, 39), "failed to convert node to ClientConfig:");
}

}  // namespace
}  // namespace pluginruntime::config
