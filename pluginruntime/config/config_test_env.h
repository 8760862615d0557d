// Test fixture: a private temporary directory as HOME, QEL_CONFIG under the test's control, and
// both variables (and the lock's remembered path) put back afterwards.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "pluginruntime/config/clientconfig_lock.h"
#include "tests/common/files.h"
#include "tests/common/scoped_env.h"

namespace pluginruntime::config::testing {

class ConfigEnvTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(root_ / "home");
    home_.emplace(kHome, (root_ / "home").string());
    config_.emplace("QEL_CONFIG", std::nullopt);
    ResetQelConfigLockForTesting();
  }

  void TearDown() override {
    home_.reset();
    config_.reset();
    ResetQelConfigLockForTesting();
  }

  // Points QEL_CONFIG at a path under the test's directory and returns that path.
  std::filesystem::path UseConfig(const std::string& relative) {
    std::filesystem::path path = root_ / relative;
    config_->Set(path.string());
    return path;
  }

  // Sets QEL_CONFIG to the empty text, which names no file.
  void UseEmptyConfig() { config_->Set(""); }

  // Writes the configuration file QEL_CONFIG names, creating its directory.
  void WriteConfig(const std::filesystem::path& path, const std::string& content) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
  }

  tests::common::TempDir scratch_;
  std::filesystem::path root_ = scratch_.path();

 private:
  // The variable the home directory comes from.
#ifdef _WIN32
  static constexpr const char* kHome = "USERPROFILE";
#else
  static constexpr const char* kHome = "HOME";
#endif
  std::optional<tests::common::ScopedEnv> home_;
  std::optional<tests::common::ScopedEnv> config_;
};

}  // namespace pluginruntime::config::testing
