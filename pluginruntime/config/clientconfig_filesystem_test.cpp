/*
 * Checks how the configuration path follows from the home directory and QEL_CONFIG, and what is
 * reported when no home is known. The fixture supplies the temporary root whose "home" folder the
 * expected paths start from.
 */
#include "pluginruntime/config/clientconfig_filesystem.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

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

  setenv("QEL_CONFIG", "/elsewhere/my config.yaml", 1);
  EXPECT_EQ(ClientConfigPath().value(), "/elsewhere/my config.yaml");
  // The override moves only the file; the local directory still follows the home folder.
  EXPECT_EQ(LocalDir().value(), local);

#ifdef _WIN32
  GTEST_SKIP() << "the Windows C runtime cannot hold an empty variable: setting \"\" removes it";
#endif
  // Set but empty still counts: no fallback to the local directory.
  setenv("QEL_CONFIG", "", 1);
  EXPECT_EQ(ClientConfigPath().value(), "");
}

#ifndef _WIN32
// The home folder comes from HOME alone: unset or empty, there is no local directory.
TEST_F(ConfigPathTest, NoHomeNoLocalDir) {
  // The first pass removes HOME, the second sets it to the empty text; both must fail alike.
  for (const std::optional<std::string>& home :
       {std::optional<std::string>(), std::optional<std::string>("")}) {
    tests::common::ScopedEnv scoped("HOME", home);
    auto local = LocalDir();
    ASSERT_FALSE(local) << (home ? "empty" : "unset");
    EXPECT_EQ(local.error().text(), "could not locate local qel dir: $HOME is not defined");
    // The home lookup is reached only while QEL_CONFIG is unset. The error must match LocalDir's
    // exactly, so the prefix appears once.
    auto path = ClientConfigPath();
    ASSERT_FALSE(path);
    EXPECT_EQ(path.error().text(), "could not locate local qel dir: $HOME is not defined");
  }
}
#endif

}  // namespace
}  // namespace pluginruntime::config
