/*
 * Runs the plugin executable end to end against a local test service, from a scratch folder that
 * holds the certificates, a kubeconfig and a client configuration. Run, RunIn and RunBehind only
 * choose a wrapper and a directory; RunCommand then builds the argument list and the environment,
 * and RunWatched starts the process, with a watcher thread beside it when the plugin is a Windows
 * program. Order matters in SetUp: the service needs the certificates, and the kubeconfig and
 * contexts need the URL of a running service.
 */
#include "tests/e2e/plugin_fixture.h"

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>

#include "platform/sys/process.h"
#include "tests/e2e/wine_snapshot.h"

namespace e2e {

using namespace tests::support;

std::vector<std::string> PluginCommand() {
  std::vector<std::string> command;
  // An unset, empty or blank-only variable falls through to the default path, so the result has at
  // least one word, which the callers of back() and front() rely on.
  if (const char* configured = std::getenv("SECRET_E2E_PLUGIN");
      configured != nullptr && *configured != '\0') {
    std::string_view rest(configured);
    while (!rest.empty()) {
      const std::size_t blank = rest.find(' ');
      // A blank at position 0 is a leading or doubled one and adds no word: "a  b" gives "a", then
      // an empty piece that is skipped, then "b". With no blank left, substr takes the whole rest.
      if (blank != 0) command.emplace_back(rest.substr(0, blank));
      if (blank == std::string_view::npos) break;
      rest.remove_prefix(blank + 1);
    }
    if (!command.empty()) return command;
  }
  const char* binary_dir = std::getenv("SECRET_BINARY_DIR");
  return {std::string(binary_dir != nullptr ? binary_dir : "build") + "/bin/secret"};
}

// The program is the last word, since a launcher may stand before it.
bool WindowsPlugin() { return PluginCommand().back().ends_with(".exe"); }

bool BareRootPlugin() { return PluginCommand().front().ends_with("bare-run"); }

std::string PluginArch() {
  const char* arch = std::getenv("SECRET_E2E_ARCH");
  // An empty variable counts as unset.
  return arch != nullptr && *arch != '\0' ? arch : "amd64";
}

bool EmulatedPlugin() { return PluginArch() != "amd64"; }

namespace {

// The test program's working directory, switched for the life of the object. A child started
// meanwhile inherits it.
class WorkingDirectory {
 public:
  // Both steps share one error code: if the current directory cannot be read, the switch is not
  // tried, because there would be no way back.
  explicit WorkingDirectory(const std::string& directory) {
    std::error_code error;
    previous_ = std::filesystem::current_path(error);
    if (!error) std::filesystem::current_path(directory, error);
    entered_ = !error;
    EXPECT_TRUE(entered_) << "cannot work in " << directory << ": " << error.message();
  }
  ~WorkingDirectory() {
    // After a failed switch there is nothing to undo, and previous_ may be empty.
    if (!entered_) return;
    std::error_code error;
    std::filesystem::current_path(previous_, error);
    EXPECT_FALSE(error) << "cannot return to " << previous_ << ": " << error.message();
  }
  // A copy would switch the directory back a second time, perhaps while another run relies on a
  // new one.
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;

  bool entered() const { return entered_; }

 private:
  std::filesystem::path previous_;
  bool entered_ = false;
};

struct WatchedRun {
  platform::Result<platform::sys::ProcessResult> result;
  // What Wine's processes were doing shortly before a run that did not end was given up.
  std::string snapshot;
};

// The child runs in the calling thread while the watcher sleeps until three seconds before the
// timeout: with a limit of 60 seconds it takes its snapshot after 57, before the run is given up.
WatchedRun RunWatched(const platform::sys::ProcessOptions& child) {
  if (!WindowsPlugin()) return {platform::sys::RunProcess(child), {}};
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
  std::string snapshot;
  std::thread watcher([&] {
    std::unique_lock lock(mutex);
    // wait_for returns the value of the predicate, so false means that time ran out with the child
    // still running. The predicate also covers a child that ended before the watcher began to
    // wait.
    if (!ended.wait_for(lock, child.timeout - std::chrono::seconds(3), [&] { return done; })) {
      snapshot = WineProcessSnapshot();
    }
  });
  auto result = platform::sys::RunProcess(child);
  {
    // Set under the mutex, so that the change cannot fall between the watcher's check and its
    // sleep, where the notification would be lost. If a snapshot is being taken, this waits for
    // it.
    std::lock_guard lock(mutex);
    done = true;
  }
  ended.notify_one();
  // The join must come before snapshot is read, as the watcher writes it, and before the thread
  // object is destroyed while still joinable.
  watcher.join();
  return {std::move(result), result ? std::string() : std::move(snapshot)};
}

}  // namespace

void PluginTest::SetUp() {
  auto certs = GenerateCertificates(dir_.path());
  ASSERT_TRUE(certs) << certs.error().text();
  certs_ = *certs;
  RestartService(DefaultServiceOptions());
  // An ASSERT inside RestartService returns from that function only. Going on would use a null
  // service_.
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
  // The old service is gone before the new one starts, and service_ stays null if the start fails.
  service_.reset();
  auto service = SecretStoreService::Start(options);
  ASSERT_TRUE(service) << service.error().text();
  service_ = std::move(*service);
}

// Reads the URL of the service running now, so contexts have to be built and written again after
// RestartService.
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
  // ASSERT cannot be used in a function that returns a value, so a failed write is recorded and
  // the path is returned all the same.
  EXPECT_TRUE(tests::common::WriteFile(path, content));
  return path;
}

std::string PluginTest::PolicyPath(const std::string& name) const {
  std::string path = "/apis/secretstore.qel.io/v1alpha1/namespaces/team1/secretstorepolicies";
  // An empty name gives the path of the collection, a name that of one object in it.
  return name.empty() ? path : path + "/" + name;
}

RunResult PluginTest::Run(const std::vector<std::string>& args, const std::string& input,
                          const std::vector<std::pair<std::string, std::string>>& env) {
  return RunIn("", args, input, env);
}

RunResult PluginTest::RunIn(const std::string& directory, const std::vector<std::string>& args,
                            const std::string& input,
                            const std::vector<std::pair<std::string, std::string>>& env) {
  return RunCommand({}, directory, args, input, env);
}

RunResult PluginTest::RunBehind(const std::vector<std::string>& wrapper,
                                const std::vector<std::string>& args, const std::string& input,
                                const std::vector<std::pair<std::string, std::string>>& env) {
  return RunCommand(wrapper, "", args, input, env);
}

RunResult PluginTest::RunCommand(const std::vector<std::string>& wrapper,
                                 const std::string& directory, const std::vector<std::string>& args,
                                 const std::string& input,
                                 const std::vector<std::pair<std::string, std::string>>& env) {
  platform::sys::ProcessOptions child;
  child.argv = PluginCommand();
  // The child starts in our working directory, switched to `directory` while it runs; the paths
  // of the plugin command are made absolute first so that they still name the same files.
  std::optional<WorkingDirectory> switched;
  if (!directory.empty()) {
    for (std::string& word : child.argv) {
      // A word without a separator, such as a program looked up in PATH, must stay as it is;
      // absolute() would turn it into a file of the current directory.
      if (word.find_first_of("/\\") != std::string::npos)
        word = std::filesystem::absolute(word).string();
    }
    // The optional lives until this function returns, so the directory is switched back only after
    // the child has ended.
    switched.emplace(directory);
    if (!switched->entered()) return {};
  }
  child.argv.insert(child.argv.end(), args.begin(), args.end());
  // Put in front last, which gives the order wrapper, plugin command, arguments.
  child.argv.insert(child.argv.begin(), wrapper.begin(), wrapper.end());
  // USERPROFILE is the Windows build's home.
  child.env = {{"HOME", dir_.path()},
               {"USERPROFILE", dir_.path()},
               {"QEL_CONFIG", config_},
               {"QEL_CLI_LOG_LEVEL", ""},
               {"QEL_CLI_INVOKED_GROUP", ""},
               {"QEL_CLI_INVOKED_COMMAND", ""},
               {"QEL_CLI_COMMAND_MAPPED_FROM", ""},
               {"NO_COLOR", "1"},
               // For scripts/bare-run: the name its hosts file maps, and the folder it binds.
               {"SECRET_BARE_HOST", tests::support::kServerHostName},
               {"SECRET_BARE_SCRATCH", dir_.path()}};
  child.env.insert(child.env.end(), env.begin(), env.end());
  child.stdin_data = input;
  child.timeout = kRunTimeLimit;
  WatchedRun run = RunWatched(child);
  auto& result = run.result;
  EXPECT_TRUE(result) << result.error().text()
                      << (run.snapshot.empty() ? "" : "; Wine's processes shortly before:\n")
                      << run.snapshot;
  if (!result) return {};
  return {result->exit_code, result->out, result->err};
}

}  // namespace e2e
