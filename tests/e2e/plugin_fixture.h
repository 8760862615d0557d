// A scratch home with certificates, a kubeconfig and a client configuration that point at a
// running test service, and a way to run the built `secret` executable in it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/common/files.h"
#include "tests/support/certs.h"
#include "tests/support/configs.h"
#include "tests/support/service.h"

namespace e2e {

struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};

inline constexpr const char* kNamespace = "team1";
inline constexpr const char* kToken = "e2e-bearer-token-5f1d";

// The command that runs the plugin: SECRET_E2E_PLUGIN split on blanks (for example
// "scripts/wine-run build-windows/bin/secret.exe"), else ${SECRET_BINARY_DIR}/bin/secret.
std::vector<std::string> PluginCommand();
// Whether that command runs the Windows build (its program ends in ".exe").
bool WindowsPlugin();
// Whether that command runs the plugin in a bare root (through scripts/bare-run).
bool BareRootPlugin();
// The architecture the plugin under test was built for, as its `info` names it: SECRET_E2E_ARCH,
// else amd64. Another than this machine's runs under an emulator.
std::string PluginArch();
bool EmulatedPlugin();

class PluginTest : public ::testing::Test {
 protected:
  void SetUp() override;

  // Runs `secret` with the arguments, feeding `input` to its standard input.
  RunResult Run(const std::vector<std::string>& args, const std::string& input = "",
                const std::vector<std::pair<std::string, std::string>>& env = {});
  // Runs `secret` as Run does, with `directory` as its working directory (ours when empty), so
  // that relative paths on its command line stay inside the scratch folder.
  RunResult RunIn(const std::string& directory, const std::vector<std::string>& args,
                  const std::string& input = "",
                  const std::vector<std::pair<std::string, std::string>>& env = {});
  // Runs `secret` as Run does, as the last words of `wrapper`: a command that runs the words
  // after it in a changed setting (such as sh -c 'exec "$@" >/dev/full' sh).
  RunResult RunBehind(const std::vector<std::string>& wrapper, const std::vector<std::string>& args,
                      const std::string& input = "",
                      const std::vector<std::pair<std::string, std::string>>& env = {});
  // Writes a request file into the scratch folder and returns its path.
  std::string RequestFile(const std::string& name, const std::string& content);
  // Rewrites the client configuration with these contexts.
  void UseContexts(const std::vector<tests::support::ContextOptions>& contexts);
  tests::support::ContextOptions DefaultContext() const;
  // The test service's options: the server certificate and the client authority of certs_.
  tests::support::ServiceOptions DefaultServiceOptions() const;
  // Stops the test service and starts a new one with these options (on another port).
  void RestartService(const tests::support::ServiceOptions& options);
  std::string PolicyPath(const std::string& name = "") const;

  // How long one run of the plugin may take before the test gives it up.
  static constexpr std::chrono::seconds kRunTimeLimit{60};

  RunResult RunCommand(const std::vector<std::string>& wrapper, const std::string& directory,
                       const std::vector<std::string>& args, const std::string& input,
                       const std::vector<std::pair<std::string, std::string>>& env);

  tests::common::TempDir dir_;
  tests::support::Certificates certs_;
  std::unique_ptr<tests::support::SecretStoreService> service_;
  std::string kubeconfig_;
  std::string config_;
};

}  // namespace e2e
