/*
 * Checks both path functions against a home directory under the fixture's root, first with the
 * default file, then with QEL_CONFIG set.
 */
#include "pluginruntime/config/clientconfig_filesystem.h"

#include <gtest/gtest.h>

#include "pluginruntime/config/config_test_env.h"

namespace pluginruntime::config {
namespace {

using ConfigPathTest = testing::ConfigEnvTest;

TEST_F(ConfigPathTest, LocalDirAndConfigPath) {
#ifdef _WIN32
  const std::string local = (root_ / "home").string() + "\\.config\\qel";
  const std::string config = local + "\\config.yaml";
#else
  const std::string local = (root_ / "home").string() + "/.config/qel";
  const std::string config = local + "/config.yaml";
#endif
  EXPECT_EQ(LocalDir().value(), local);
  EXPECT_EQ(ClientConfigPath().value(), config);

  // The override changes only the file path, so LocalDir must still give the same directory.
  setenv("QEL_CONFIG", "/elsewhere/my config.yaml", 1);
  EXPECT_EQ(ClientConfigPath().value(), "/elsewhere/my config.yaml");
  EXPECT_EQ(LocalDir().value(), local);

#ifdef _WIN32
  // GTEST_SKIP returns from the test, so it comes after the checks that also hold on Windows.
  GTEST_SKIP() << "the Windows C runtime cannot hold an empty variable: setting \"\" removes it";
#endif
  // Set but empty still counts: no fallback to the local directory.
  setenv("QEL_CONFIG", "", 1);
  EXPECT_EQ(ClientConfigPath().value(), "");
}

}  // namespace
}  // namespace pluginruntime::config
