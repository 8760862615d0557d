// What the kubeconfig makes the executable present to the service: one table of user and cluster
// variants, each run through `policy list`, with what the service saw (Authorization, the client
// certificate's subject, Impersonate-* fields) and which tunnel a local proxy was asked for; then
// the variants that must stop before any connection, and the credential plugin at a terminal.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/sys/files.h"
#include "platform/sys/process.h"
#include "platform/text/text.h"
#include "tests/e2e/plugin_fixture.h"
#include "tests/support/connect_proxy.h"
#include "tests/support/terminal.h"

namespace e2e {
namespace {

using tests::support::ConnectProxy;
using tests::support::ServiceOptions;
using Env = std::vector<std::pair<std::string, std::string>>;

constexpr const char* kStaleToken = "stale-token-0c4e";
constexpr const char* kOtherClusterToken = "other-cluster-token-91ad";
constexpr const char* kPluginNote = "plugin: sign in at https://login.test/device";

class KubeconfigVariantTest : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    if (HasFatalFailure()) return;
    // Either the client certificate or the bearer token authenticates.
    ServiceOptions options = DefaultServiceOptions();
    options.bearer_token = kToken;
    RestartService(options);
    if (HasFatalFailure()) return;
    auto proxy = ConnectProxy::Start(fmt::format("127.0.0.1:{}", service_->port()));
    ASSERT_TRUE(proxy) << proxy.error().text();
    proxy_ = std::move(*proxy);

    ASSERT_TRUE(tests::common::WriteFile(dir_.File("token-file"), std::string(kToken) + "\n"));
    ASSERT_TRUE(tests::common::WriteFile(dir_.File("empty-token-file"), "\n"));
    for (std::string version : {"v1", "v1beta1"}) {
      nlohmann::json token = {{"kind", "ExecCredential"},
                              {"apiVersion", "client.authentication.k8s.io/" + version},
                              {"status", {{"token", kToken}}}};
      ASSERT_TRUE(tests::common::WriteFile(dir_.File("token-" + version), token.dump()));
    }
    nlohmann::json cert = {{"kind", "ExecCredential"},
                           {"apiVersion", "client.authentication.k8s.io/v1"},
                           {"status",
                            {{"clientCertificateData", certs_.client.cert_pem},
                             {"clientKeyData", certs_.client.key_pem}}}};
    ASSERT_TRUE(tests::common::WriteFile(dir_.File("cert-v1"), cert.dump()));
    // The plugin prints the answer file its ANSWER variable names, says something on standard
    // error, and records its arguments, its request and whether its standard input is a terminal.
    plugin_ = dir_.File(WindowsPlugin() ? "plugin.cmd" : "plugin.sh");
    std::string script =
        WindowsPlugin()
            ? fmt::format("@echo {} 1>&2\r\n@type \"%~dp0%ANSWER%\"\r\n", kPluginNote)
            : fmt::format(
                  "#!/bin/sh\ndir=$(dirname \"$0\")\nprintf '%s|' \"$@\" > \"$dir/plugin-args\"\n"
                  "printf '%s' \"$KUBERNETES_EXEC_INFO\" > \"$dir/plugin-info\"\n"
                  "if [ -t 0 ]; then echo terminal; else echo none; fi > \"$dir/plugin-stdin\"\n"
                  "echo '{}' >&2\ncat \"$dir/$ANSWER\"\n",
                  kPluginNote);
    ASSERT_TRUE(tests::common::WriteExecutable(plugin_, script));
  }

  // Lines of a kubeconfig mapping, indented by four spaces.
  static std::string Indent(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) out += "    " + line + "\n";
    return out;
  }

  std::string Exec(std::string_view version, std::string_view answer,
                   std::string_view extra = "") const {
    return fmt::format(
        "exec:\n      apiVersion: client.authentication.k8s.io/{}\n      command: {}\n"
        "      args: [--audience, secrets]\n      env: [{{name: ANSWER, value: {}}}]\n{}",
        version, nlohmann::json(plugin_).dump(), answer, extra);
  }

  // The cluster "test-cluster" (trusting the test authority unless `cluster` says otherwise) and
  // the user "test-user", in context "test-context"; the file's current-context is another
  // cluster's, as after switching kubectl elsewhere.
  void WriteKubeconfig(const std::vector<std::string>& cluster,
                       const std::vector<std::string>& user, bool trust = true) {
    std::string cluster_lines = Indent(cluster);
    if (trust)
      cluster_lines +=
          Indent({"certificate-authority-data: " + tests::support::Base64(certs_.ca.cert_pem)});
    std::string user_lines = user.empty() ? "    {}\n" : Indent(user);
    std::string text = fmt::format(R"(apiVersion: v1
kind: Config
current-context: switched-away
clusters:
- name: test-cluster
  cluster:
    server: {}
{}- name: other-cluster
  cluster: {{server: "https://127.0.0.1:1", insecure-skip-tls-verify: true}}
contexts:
- name: test-context
  context: {{cluster: test-cluster, user: test-user}}
- name: switched-away
  context: {{cluster: other-cluster, user: other-user}}
users:
- name: test-user
  user:
{}- name: other-user
  user: {{token: {}}}
)",
                                   service_->url(), cluster_lines, user_lines, kOtherClusterToken);
    ASSERT_TRUE(tests::common::WriteFile(kubeconfig_, text));
  }

  void UseEndpoint(const std::string& host, const std::string& kube_context = "test-context") {
    tests::support::ContextOptions context = DefaultContext();
    context.endpoint = fmt::format("https://{}:{}", host, service_->port());
    context.kube_context = kube_context;
    UseContexts({context});
  }

  // No proxy from the test's own environment.
  static Env Clean(const Env& extra) {
    // Windows' variable names ignore case: blanking HTTPS_PROXY there blanks https_proxy too.
    auto set_by_extra = [&extra](std::string_view name) {
      return WindowsPlugin() &&
             std::any_of(extra.begin(), extra.end(), [name](const auto& variable) {
               return platform::text::ToLower(variable.first) == platform::text::ToLower(name);
             });
    };
    Env env;
    for (const char* name :
         {"HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy", "NO_PROXY", "no_proxy",
          "ALL_PROXY", "all_proxy", "SSL_CERT_FILE", "SSL_CERT_DIR", "REQUEST_METHOD"}) {
      if (!set_by_extra(name)) env.emplace_back(name, "");
    }
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
  }

  std::string Recorded(std::string_view name) const {
    auto content = platform::sys::ReadFile(dir_.File(std::string(name)), 1 << 20);
    return content ? *content : std::string();
  }

  void ForgetPluginRun() {
    for (const char* name : {"plugin-args", "plugin-info", "plugin-stdin"})
      std::remove(dir_.File(name).c_str());
  }

  std::string plugin_;
  std::unique_ptr<ConnectProxy> proxy_;
};

struct Variant {
  std::string name;
  std::vector<std::string> cluster;
  std::vector<std::string> user;
  // What the service saw: the Authorization field and the client certificate's common name.
  std::string authorization;
  std::string subject;
  int status = 0;
  bool plugin_runs = false;
  Env env = {};
  std::vector<std::pair<std::string, std::string>> impersonation = {};
  // Where the endpoint points (the test proxy leads every tunnel to the service), the tunnel the
  // proxy was asked for ("" for none), and whether the kubeconfig trusts the test authority.
  std::string host = "127.0.0.1";
  std::string tunnel = "";
  bool trust = true;
  std::string kube_context = "test-context";
};

TEST_F(KubeconfigVariantTest, PresentsWhatTheKubeconfigSays) {
  const std::string bearer = std::string("Bearer ") + kToken;
  const std::string cert_data =
      "client-certificate-data: " + tests::support::Base64(certs_.client.cert_pem);
  const std::string key_data = "client-key-data: " + tests::support::Base64(certs_.client.key_pem);
  const std::string port = std::to_string(service_->port());
  const std::string insecure = "insecure-skip-tls-verify: true";
  // A folder of plain PEM files, as people keep them, beside a file that holds no certificate.
  const std::string trust_dir = dir_.File("trusted");
  ASSERT_TRUE(platform::sys::MakeDirs(trust_dir, 0700));
  ASSERT_TRUE(tests::common::WriteFile(trust_dir + "/team-authority.pem", certs_.ca.cert_pem));
  ASSERT_TRUE(tests::common::WriteFile(trust_dir + "/README", "certificates for the team\n"));
  const std::vector<Variant> variants = {
      {"token", {}, {fmt::format("token: {}", kToken)}, bearer, ""},
      {"client certificate", {}, {cert_data, key_data}, "", "test-client"},
      {"certificate files",
       {},
       {"client-certificate: " + certs_.client.cert_file, "client-key: " + certs_.client.key_file},
       "",
       "test-client"},
      {"token file", {}, {"tokenFile: token-file"}, bearer, ""},
      {"token file wins over token",
       {},
       {fmt::format("token: {}", kStaleToken), "tokenFile: token-file"},
       bearer,
       ""},
      {"token stands in for a missing token file",
       {},
       {fmt::format("token: {}", kToken), "tokenFile: missing"},
       bearer,
       ""},
      {"username and password",
       {},
       {"username: admin", "password: pw"},
       "Basic YWRtaW46cHc=",
       "",
       1},
      {"no credentials", {}, {}, "", "", 1},
      {"exec token (v1)",
       {},
       {Exec("v1", "token-v1", "      interactiveMode: IfAvailable")},
       bearer,
       "",
       0,
       true},
      {"exec token (v1beta1, no interactiveMode)",
       {},
       {Exec("v1beta1", "token-v1beta1")},
       bearer,
       "",
       0,
       true},
      {"exec client certificate",
       {},
       {Exec("v1", "cert-v1", "      interactiveMode: Never")},
       "",
       "test-client",
       0,
       true},
      {"token before exec",
       {},
       {fmt::format("token: {}", kToken), Exec("v1", "token-v1", "      interactiveMode: Never")},
       bearer,
       ""},
      {"token file before exec",
       {},
       {"tokenFile: token-file", Exec("v1", "cert-v1", "      interactiveMode: Never")},
       bearer,
       ""},
      {"certificate before exec",
       {},
       {cert_data, key_data, Exec("v1", "token-v1", "      interactiveMode: Never")},
       "",
       "test-client"},
      {"password before exec",
       {},
       {"username: admin", "password: pw", Exec("v1", "token-v1", "      interactiveMode: Never")},
       "Basic YWRtaW46cHc=",
       "",
       1},
      {"impersonation",
       {},
       {fmt::format("token: {}", kToken), "as: jane", "as-uid: \"1001\"", "as-groups: [devs, ops]",
        "as-user-extra: {\"scopes.example.test/project\": [alpha, beta]}"},
       bearer,
       "",
       0,
       false,
       {},
       {{"Impersonate-User", "jane"},
        {"Impersonate-Uid", "1001"},
        {"Impersonate-Group", "devs"},
        {"Impersonate-Group", "ops"},
        {"Impersonate-Extra-scopes.example.test%2Fproject", "alpha"},
        {"Impersonate-Extra-scopes.example.test%2Fproject", "beta"}}},
      {"YAML 1.1 boolean",
       {"insecure-skip-tls-verify: yes"},
       {fmt::format("token: {}", kToken)},
       bearer,
       "",
       0,
       false,
       {},
       {},
       "127.0.0.1",
       "",
       false},
      {"current-context when the host names none",
       {},
       {fmt::format("token: {}", kToken)},
       std::string("Bearer ") + kOtherClusterToken,
       "",
       1,
       false,
       {},
       {},
       "127.0.0.1",
       "",
       true,
       ""},
      {"proxy-url despite NO_PROXY",
       {"proxy-url: " + proxy_->url()},
       {fmt::format("token: {}", kToken)},
       bearer,
       "",
       0,
       false,
       {{"NO_PROXY", "127.0.0.1,localhost"}},
       {},
       "127.0.0.1",
       "127.0.0.1:" + port},
      {"HTTPS_PROXY skips a loopback server",
       {},
       {fmt::format("token: {}", kToken)},
       bearer,
       "",
       0,
       false,
       {{"HTTPS_PROXY", proxy_->url()}}},
      {"HTTPS_PROXY",
       {insecure},
       {fmt::format("token: {}", kToken)},
       bearer,
       "",
       0,
       false,
       {{"HTTPS_PROXY", proxy_->url()}},
       {},
       "cluster.test",
       "cluster.test:" + port,
       false},
      {"https_proxy without scheme",
       {insecure},
       {fmt::format("token: {}", kToken)},
       bearer,
       "",
       0,
       false,
       {{"https_proxy", proxy_->url().substr(7)}},
       {},
       "cluster.test",
       "cluster.test:" + port,
       false},
      {"no authority: SSL_CERT_FILE stands in for the system's",
       {},
       {fmt::format("token: {}", kToken)},
       bearer,
       "",
       0,
       false,
       {{"SSL_CERT_FILE", certs_.ca.cert_file}},
       {},
       "127.0.0.1",
       "",
       false},
      {"no authority: every certificate file of SSL_CERT_DIR, whatever its name",
       {},
       {fmt::format("token: {}", kToken)},
       bearer,
       "",
       0,
       false,
       {{"SSL_CERT_DIR", trust_dir}},
       {},
       "127.0.0.1",
       "",
       false},
      {"HTTPS_PROXY socks5h: the proxy resolves the name",
       {insecure},
       {fmt::format("token: {}", kToken)},
       bearer,
       "",
       0,
       false,
       {{"HTTPS_PROXY", "socks5h://" + proxy_->socks_address()}},
       {},
       "cluster.test",
       "cluster.test:" + port,
       false},
      {"proxy-url socks5: the proxy resolves the name",
       {insecure, "proxy-url: socks5://" + proxy_->socks_address()},
       {fmt::format("token: {}", kToken)},
       bearer,
       "",
       0,
       false,
       {},
       {},
       "cluster.test",
       "cluster.test:" + port,
       false},
  };
  for (const Variant& v : variants) {
    SCOPED_TRACE(v.name);
    WriteKubeconfig(v.cluster, v.user, v.trust);
    UseEndpoint(v.host, v.kube_context);
    service_->ClearRequests();
    ForgetPluginRun();
    std::size_t tunnels_before = proxy_->tunnels().size();
    RunResult run = Run({"policy", "list"}, "", Clean(v.env));
    EXPECT_EQ(run.status, v.status) << run.err;
    auto requests = service_->requests();
    ASSERT_EQ(requests.size(), 1u) << run.err;
    const tests::support::RecordedRequest& seen = requests.front();
    const std::string* authorization = seen.Header("Authorization");
    EXPECT_EQ(authorization != nullptr ? *authorization : "", v.authorization);
    EXPECT_EQ(seen.client_subject, v.subject);
    std::vector<std::pair<std::string, std::string>> impersonation;
    for (const auto& [name, value] : seen.headers) {
      if (name.starts_with("Impersonate-")) impersonation.emplace_back(name, value);
    }
    // The service keeps fields sorted by name; values of one name stay in the order sent.
    auto by_name = [](const auto& a, const auto& b) { return a.first < b.first; };
    auto want = v.impersonation;
    std::stable_sort(want.begin(), want.end(), by_name);
    std::stable_sort(impersonation.begin(), impersonation.end(), by_name);
    EXPECT_EQ(impersonation, want);
    auto tunnels = proxy_->tunnels();
    EXPECT_EQ(tunnels.size() > tunnels_before ? tunnels.back().target : "", v.tunnel);
    // The plugin's own words reach the user; the credential never does.
    if (!WindowsPlugin()) {
      EXPECT_EQ(!Recorded("plugin-args").empty(), v.plugin_runs);
    }
    EXPECT_EQ(run.err.find(kPluginNote) != std::string::npos, v.plugin_runs) << run.err;
    EXPECT_EQ(run.err.find(kToken), std::string::npos) << run.err;
  }
}

// Variants that cannot be used stop before any connection, with a message that says why.
TEST_F(KubeconfigVariantTest, RefusesBeforeConnecting) {
  const std::string rest_config =
      "Error: failed to list policies: failed to get client: failed to get REST config: ";
  const std::string client =
      "Error: failed to list policies: failed to get client: failed to build HTTP client: ";
  struct Case {
    std::string name;
    std::vector<std::string> cluster;
    std::vector<std::string> user;
    std::string error;
    std::string kube_context = "test-context";
    Env env = {};
    std::string host = "127.0.0.1";
  };
  const std::vector<Case> cases = {
      {"context missing from the kubeconfig",
       {},
       {fmt::format("token: {}", kToken)},
       rest_config + "context \"gone\" is not defined in kubeconfig \"" + kubeconfig_ + "\"",
       "gone"},
      {"empty token file",
       {},
       {"tokenFile: empty-token-file"},
       rest_config + "read empty token from tokenFile \"" +
           (WindowsPlugin() ? dir_.path() + "\\\\empty-token-file"
                            : dir_.File("empty-token-file")) +
           "\" of user \"test-user\""},
      {"certificate and key of different pairs",
       {},
       {"client-certificate-data: " + tests::support::Base64(certs_.client.cert_pem),
        "client-key-data: " + tests::support::Base64(certs_.other_client.key_pem)},
       rest_config + "the client key of user \"test-user\" does not match its client certificate"},
      {"unsupported proxy scheme",
       {"proxy-url: ftp://user:s3cret@proxy.test"},
       {},
       rest_config + "proxy-url of cluster \"test-cluster\" has the unsupported scheme \"ftp\"; it "
                     "must be http, "
                     "https or socks5"},
      {"unsupported scheme in HTTPS_PROXY",
       {},
       {fmt::format("token: {}", kToken)},
       "Error: failed to list policies: failed to execute GET request: GET "
       "\"https://cluster.test:" +
           std::to_string(service_->port()) +
           "/apis/secretstore.qel.io/v1alpha1/namespaces/team1/secretstorepolicies\": unsupported "
           "proxy scheme "
           "\"ftp\" in HTTPS_PROXY; it must be http, https, socks5 or socks5h",
       "test-context",
       {{"HTTPS_PROXY", "ftp://user:s3cret@proxy.test:21"}},
       "cluster.test"},
      {"groups without a user to act as",
       {},
       {fmt::format("token: {}", kToken), "as-groups: [devs]"},
       rest_config + "user \"test-user\" sets as-uid, as-groups or as-user-extra without as (the "
                     "user to act as)"},
      {"interactive plugin without a terminal",
       {},
       {Exec("v1", "token-v1", "      interactiveMode: Always")},
       client + "getting credentials: exec plugin " + nlohmann::json(plugin_).dump() +
           " has interactiveMode Always, but standard input is not a terminal"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteKubeconfig(c.cluster, c.user);
    UseEndpoint(c.host, c.kube_context);
    service_->ClearRequests();
    ForgetPluginRun();
    RunResult run = Run({"policy", "list", "--verbose", "9"}, "", Clean(c.env));
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.ends_with(c.error + "\n")) << run.err;
    EXPECT_TRUE(service_->requests().empty());
    EXPECT_TRUE(proxy_->tunnels().empty());
    EXPECT_EQ(Recorded("plugin-args"), "");
    for (std::string_view secret : {std::string_view(kToken), std::string_view("s3cret")}) {
      EXPECT_EQ(run.err.find(secret), std::string::npos) << run.err;
      EXPECT_EQ(run.out.find(secret), std::string::npos) << run.out;
    }
  }
}

// A request document on standard input is never handed to a credential plugin.
TEST_F(KubeconfigVariantTest, RequestDocumentOnStandardInputKeepsPluginsOffIt) {
  const std::string policy =
      "metadata:\n  name: team1-db\nspec:\n  paths:\n    - path: secret/data/team1/db\n      "
      "capabilities: [read]\n";
  WriteKubeconfig({}, {Exec("v1", "token-v1", "      interactiveMode: Always")});
  UseEndpoint("127.0.0.1", "test-context");
  RunResult refused = Run({"policy", "create", "-f", "-"}, policy, Clean({}));
  EXPECT_EQ(refused.status, 1);
  EXPECT_TRUE(refused.err.ends_with(
      "has interactiveMode Always, but standard input is in use: the command reads its "
      "input from it\n"))
      << refused.err;
  EXPECT_EQ(Recorded("plugin-args"), "");
  EXPECT_TRUE(service_->requests().empty());

  WriteKubeconfig({}, {Exec("v1", "token-v1", "      interactiveMode: IfAvailable")});
  RunResult created = Run({"policy", "create", "-f", "-"}, policy, Clean({}));
  EXPECT_EQ(created.status, 0) << created.err;
  if (!WindowsPlugin()) {  // the Windows test plugin records no exec information
    EXPECT_EQ(nlohmann::json::parse(Recorded("plugin-info"))["spec"]["interactive"], false);
  }
  ASSERT_EQ(service_->requests().size(), 1u);
}

// A server that insists on a client certificate says so when there is none.
TEST_F(KubeconfigVariantTest, NamesAMissingClientCertificate) {
  ServiceOptions options = DefaultServiceOptions();
  options.require_client_certificate = true;
  RestartService(options);
  if (HasFatalFailure()) return;
  WriteKubeconfig({}, {fmt::format("token: {}", kToken)});
  UseEndpoint("127.0.0.1");
  RunResult run = Run({"policy", "list"}, "", Clean({}));
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("a client certificate, and none is configured"), std::string::npos)
      << run.err;
}

// At a terminal the plugin gets it (a person may have to log in); shell completion never hands it
// over, and a plugin that insists on it then fails without running.
TEST_F(KubeconfigVariantTest, CredentialPluginsAtATerminal) {
  if (WindowsPlugin()) GTEST_SKIP() << "no pseudo-terminal for Windows programs under Wine";
  auto pty = tests::support::PseudoTerminal::Open();
  ASSERT_TRUE(pty) << pty.error().text();
  auto run_at_terminal = [&](const std::vector<std::string>& args) {
    tests::support::ScopedStdin terminal(pty.value()->terminal());
    platform::sys::ProcessOptions child;
    child.argv = PluginCommand();
    child.argv.insert(child.argv.end(), args.begin(), args.end());
    child.env = Clean({{"HOME", dir_.path()},
                       {"QEL_CONFIG", config_},
                       {"QEL_CLI_LOG_LEVEL", ""},
                       {"NO_COLOR", "1"}});
    child.pass_stdin = true;
    child.timeout = std::chrono::seconds(60);
    auto result = platform::sys::RunProcess(child);
    EXPECT_TRUE(result) << result.error().text();
    return result ? RunResult{result->exit_code, result->out, result->err} : RunResult{};
  };
  UseEndpoint("127.0.0.1");
  service_->Put(kNamespace, "secretstorepolicies", {{"metadata", {{"name", "team1-db"}}}});

  WriteKubeconfig({}, {Exec("v1", "token-v1", "      interactiveMode: IfAvailable")});
  RunResult run = run_at_terminal({"policy", "list"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "NAME\nteam1-db\n");
  EXPECT_EQ(run.err, std::string(kPluginNote) + "\n");
  EXPECT_EQ(Recorded("plugin-stdin"), "terminal\n");
  EXPECT_EQ(Recorded("plugin-args"), "--audience|secrets|");
  EXPECT_EQ(nlohmann::json::parse(Recorded("plugin-info"))["spec"]["interactive"], true);

  ForgetPluginRun();
  run = run_at_terminal({"__complete", "policy", "get", ""});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "team1-db\n:4\n");
  EXPECT_EQ(Recorded("plugin-stdin"), "none\n");
  EXPECT_EQ(nlohmann::json::parse(Recorded("plugin-info"))["spec"]["interactive"], false);

  WriteKubeconfig({}, {Exec("v1", "token-v1", "      interactiveMode: Always")});
  ForgetPluginRun();
  run = run_at_terminal({"policy", "list"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Recorded("plugin-stdin"), "terminal\n");
  ForgetPluginRun();
  run = run_at_terminal({"__complete", "policy", "get", ""});
  EXPECT_EQ(run.out, ":1\n");
  EXPECT_EQ(Recorded("plugin-args"), "");
}

}  // namespace
}  // namespace e2e
