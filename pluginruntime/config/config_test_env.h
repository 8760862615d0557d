// Test fixture: a private temporary directory as HOME, QEL_CONFIG under the test's control, and
// both variables (and the lock's remembered path) put back afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>

#include "pluginruntime/config/clientconfig_lock.h"

namespace pluginruntime::config::testing {

class ConfigEnvTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() /
            ("secret-config-test-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(root_ / "home");
    saved_home_ = Get(kHome);
    saved_config_ = Get("QEL_CONFIG");
    setenv(kHome, (root_ / "home").string().c_str(), 1);
    unsetenv("QEL_CONFIG");
    ResetQelConfigLockForTesting();
  }

  void TearDown() override {
    Put(kHome, saved_home_);
    Put("QEL_CONFIG", saved_config_);
    ResetQelConfigLockForTesting();
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  // Points QEL_CONFIG at a path under the test's directory and returns that path.
  std::filesystem::path UseConfig(const std::string& relative) {
    std::filesystem::path path = root_ / relative;
    setenv("QEL_CONFIG", path.string().c_str(), 1);
    return path;
  }

  // Writes the configuration file QEL_CONFIG names, creating its directory.
  void WriteConfig(const std::filesystem::path& path, const std::string& content) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
  }

  std::filesystem::path root_;

 private:
  // The variable the home directory comes from.
#ifdef _WIN32
  static constexpr const char* kHome = "USERPROFILE";
#else
  static constexpr const char* kHome = "HOME";
#endif
  static std::optional<std::string> Get(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::nullopt : std::optional<std::string>(value);
  }
  static void Put(const char* name, const std::optional<std::string>& value) {
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }

  std::optional<std::string> saved_home_;
  std::optional<std::string> saved_config_;
};

}  // namespace pluginruntime::config::testing
