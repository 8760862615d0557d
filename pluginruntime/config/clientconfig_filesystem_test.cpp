#include "pluginruntime/config/clientconfig_filesystem.h"

#include <gtest/gtest.h>

#include "pluginruntime/config/config_test_env.h"

namespace pluginruntime::config {
namespace {

using ConfigPathTest = testing::ConfigEnvTest;

TEST_F(ConfigPathTest, LocalDirAndConfigPath) {
  std::string home = (root_ / "home").string();
  EXPECT_EQ(LocalDir().value(), home + "/.config/qel");
  EXPECT_EQ(ClientConfigPath().value(), home + "/.config/qel/config.yaml");

  setenv("QEL_CONFIG", "/elsewhere/my config.yaml", 1);
  EXPECT_EQ(ClientConfigPath().value(), "/elsewhere/my config.yaml");
  EXPECT_EQ(LocalDir().value(), home + "/.config/qel");

  // Set but empty still counts: no fallback to the local directory.
  setenv("QEL_CONFIG", "", 1);
  EXPECT_EQ(ClientConfigPath().value(), "");
}

}  // namespace
}  // namespace pluginruntime::config
