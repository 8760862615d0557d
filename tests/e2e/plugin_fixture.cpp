#include "tests/e2e/plugin_fixture.h"

#include <cstdlib>
#include <string_view>

#include "platform/sys/process.h"

namespace e2e {

using namespace tests::support;

std::vector<std::string> PluginCommand() {
  std::vector<std::string> command;
  if (const char* configured = std::getenv("SECRET_E2E_PLUGIN"); configured != nullptr && *configured != '\0') {
    std::string_view rest(configured);
    while (!rest.empty()) {
      const std::size_t blank = rest.find(' ');
      if (blank != 0) command.emplace_back(rest.substr(0, blank));
      if (blank == std::string_view::npos) break;
      rest.remove_prefix(blank + 1);
    }
    if (!command.empty()) return command;
  }
  const char* binary_dir = std::getenv("SECRET_BINARY_DIR");
  return {std::string(binary_dir != nullptr ? binary_dir : "build") + "/bin/secret"};
}

bool WindowsPlugin() { return PluginCommand().back().ends_with(".exe"); }

void PluginTest::SetUp() {
  auto certs = GenerateCertificates(dir_.path());
  ASSERT_TRUE(certs) << certs.error().text();
  certs_ = *certs;
  RestartService(DefaultServiceOptions());
  if (HasFatalFailure()) return;

  kubeconfig_ = dir_.File("kubeconfig");
  KubeconfigOptions kube;
  kube.server = service_->url();
  kube.ca_pem = certs_.ca.cert_pem;
  kube.client_cert_pem = certs_.client.cert_pem;
  kube.client_key_pem = certs_.client.key_pem;
  ASSERT_TRUE(WriteKubeconfig(kubeconfig_, kube));
  config_ = dir_.File("config.yaml");
  UseContexts({DefaultContext()});
}

ServiceOptions PluginTest::DefaultServiceOptions() const {
  ServiceOptions options;
  options.cert_file = certs_.server.cert_file;
  options.key_file = certs_.server.key_file;
  options.client_ca_file = certs_.ca.cert_file;
  return options;
}

void PluginTest::RestartService(const ServiceOptions& options) {
  service_.reset();
  auto service = SecretStoreService::Start(options);
  ASSERT_TRUE(service) << service.error().text();
  service_ = std::move(*service);
}

ContextOptions PluginTest::DefaultContext() const {
  ContextOptions context;
  context.endpoint = service_->url();
  context.kubeconfig_path = kubeconfig_;
  context.namespace_name = kNamespace;
  return context;
}

void PluginTest::UseContexts(const std::vector<ContextOptions>& contexts) {
  ASSERT_TRUE(WriteClientConfig(config_, contexts));
}

std::string PluginTest::RequestFile(const std::string& name, const std::string& content) {
  std::string path = dir_.File(name);
  EXPECT_TRUE(tests::common::WriteFile(path, content));
  return path;
}

std::string PluginTest::PolicyPath(const std::string& name) const {
  std::string path = "/apis/secretstore.qel.io/v1alpha1/namespaces/team1/secretstorepolicies";
  return name.empty() ? path : path + "/" + name;
}

RunResult PluginTest::Run(const std::vector<std::string>& args, const std::string& input,
                          const std::vector<std::pair<std::string, std::string>>& env) {
  platform::sys::ProcessOptions child;
  child.argv = PluginCommand();
  child.argv.insert(child.argv.end(), args.begin(), args.end());
  // USERPROFILE is the Windows build's home.
  child.env = {{"HOME", dir_.path()},          {"USERPROFILE", dir_.path()},    {"QEL_CONFIG", config_},
               {"QEL_CLI_LOG_LEVEL", ""},      {"QEL_CLI_INVOKED_GROUP", ""},   {"QEL_CLI_INVOKED_COMMAND", ""},
               {"QEL_CLI_COMMAND_MAPPED_FROM", ""}, {"NO_COLOR", "1"}};
  child.env.insert(child.env.end(), env.begin(), env.end());
  child.stdin_data = input;
  child.timeout = std::chrono::seconds(60);
  auto result = platform::sys::RunProcess(child);
  EXPECT_TRUE(result) << result.error().text();
  if (!result) return {};
  return {result->exit_code, result->out, result->err};
}

}  // namespace e2e
