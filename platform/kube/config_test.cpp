#include "platform/kube/config.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/sys/files.h"
#include "platform/text/base64.h"
#include "tests/common/files.h"
#include "tests/common/scoped_env.h"
#include "tests/support/certs.h"
#include "tests/support/configs.h"
#include "tests/support/service.h"
#include "tests/support/terminal.h"

namespace platform::kube {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using tests::common::ScopedEnv;
using tests::common::TempDir;
using tests::common::WriteFile;

constexpr char kPEM[] = "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n";
constexpr char kKeyPEM[] = "-----BEGIN PRIVATE KEY-----\nBBBB\n-----END PRIVATE KEY-----\n";

std::string Kubeconfig(std::string_view cluster, std::string_view user) {
  return fmt::format(R"(apiVersion: v1
kind: Config
current-context: ctx
contexts:
- name: other
  context: {{cluster: nowhere, user: nobody}}
- name: ctx
  context:
    cluster: c1
    user: u1
    namespace: ignored
clusters:
- name: c1
  cluster:
    server: https://10.0.0.1:6443
{}
users:
- name: u1
  user:
{}
)",
                     cluster, user);
}

class KubeconfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sys::MakeDirs(dir_.File("kube/certs"), 0700));
    ASSERT_TRUE(WriteFile(dir_.File("kube/certs/ca.crt"), kPEM));
    ASSERT_TRUE(WriteFile(dir_.File("kube/certs/client.crt"), kPEM));
    ASSERT_TRUE(WriteFile(dir_.File("kube/certs/client.key"), kKeyPEM));
    ASSERT_TRUE(WriteFile(dir_.File("kube/token"), "file-token\n"));
  }

  Result<RESTConfig> Load(const std::string& text) {
    std::string path = dir_.File("kube/config");
    EXPECT_TRUE(WriteFile(path, text));
    return BuildConfigFromFile(path);
  }

  TempDir dir_;
};

TEST_F(KubeconfigTest, TurnsTheCurrentContextIntoSettings) {
  std::string pem64 = text::EncodeBase64(kPEM);
  std::string key64 = text::EncodeBase64(kKeyPEM);
  struct Case {
    std::string name;
    std::string cluster;
    std::string user;
    RESTConfig want;
  };
  auto want = [](auto fill) {
    RESTConfig config;
    fill(config);
    return config;
  };
  const std::vector<Case> cases = {
      {"embedded data", "    certificate-authority-data: " + pem64,
       "    client-certificate-data: " + pem64 + "\n    client-key-data: " + key64,
       want([](RESTConfig& c) {
         c.ca_data = kPEM;
         c.cert_data = kPEM;
         c.key_data = kKeyPEM;
       })},
      {"relative files", "    certificate-authority: certs/ca.crt",
       "    client-certificate: certs/client.crt\n    client-key: certs/client.key",
       want([](RESTConfig& c) {
         c.ca_data = kPEM;
         c.cert_data = kPEM;
         c.key_data = kKeyPEM;
       })},
      {"data wins over file",
       "    certificate-authority: missing.crt\n    certificate-authority-data: " + pem64,
       "    token: abc", want([](RESTConfig& c) {
         c.ca_data = kPEM;
         c.bearer_token = "abc";
       })},
      {"token file", "    insecure-skip-tls-verify: true", "    tokenFile: token",
       want([](RESTConfig& c) {
         c.insecure = true;
         c.bearer_token = "file-token";
       })},
      {"token file wins over token", "", "    token: inline\n    tokenFile: token",
       want([](RESTConfig& c) { c.bearer_token = "file-token"; })},
      {"token stands in for an unreadable token file",
       "    tls-server-name: api.example\n    proxy-url: http://proxy:3128",
       "    token: inline\n    tokenFile: missing", want([](RESTConfig& c) {
         c.server_name = "api.example";
         c.proxy_url = "http://proxy:3128";
         c.bearer_token = "inline";
       })},
      {"basic auth", "", "    username: admin\n    password: pw", want([](RESTConfig& c) {
         c.username = "admin";
         c.password = "pw";
       })},
      {"no credentials", "", "    {}", want([](RESTConfig&) {})},
  };
  for (const Case& c : cases) {
    auto config = Load(Kubeconfig(c.cluster, c.user));
    ASSERT_TRUE(config) << c.name << ": " << config.error().text();
    EXPECT_EQ(config->host, "https://10.0.0.1:6443") << c.name;
    EXPECT_EQ(config->context_name, "ctx");
    EXPECT_EQ(config->cluster_name, "c1");
    EXPECT_EQ(config->user_name, "u1");
    EXPECT_EQ(config->ca_data, c.want.ca_data) << c.name;
    EXPECT_EQ(config->insecure, c.want.insecure) << c.name;
    EXPECT_EQ(config->server_name, c.want.server_name) << c.name;
    EXPECT_EQ(config->cert_data, c.want.cert_data) << c.name;
    EXPECT_EQ(config->key_data, c.want.key_data) << c.name;
    EXPECT_EQ(config->bearer_token, c.want.bearer_token) << c.name;
    EXPECT_EQ(config->username, c.want.username) << c.name;
    EXPECT_EQ(config->password, c.want.password) << c.name;
    EXPECT_EQ(config->proxy_url, c.want.proxy_url) << c.name;
    EXPECT_FALSE(config->exec) << c.name;
  }
}

TEST_F(KubeconfigTest, ReportsWhatIsWrong) {
  std::string path = dir_.File("kube/config");
  std::string quoted = "\"" + path + "\"";
  std::string certs = dir_.File("kube/certs");
  struct Case {
    std::string name;
    std::string text;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"syntax", "clusters: [", "cannot parse kubeconfig " + quoted + ": yaml: line"},
      {"wrong shape", Kubeconfig("    insecure-skip-tls-verify: maybe", "    {}"),
       "cannot parse kubeconfig " + quoted +
           ": yaml: line 16, column 31: cannot decode string into field "
           "clusters[0].cluster.insecure-skip-tls-verify: expected a boolean"},
      {"no current context", "apiVersion: v1\nkind: Config\n",
       "kubeconfig " + quoted + " sets no current-context"},
      {"undefined context", "current-context: gone\n",
       "context \"gone\" is not defined in kubeconfig " + quoted},
      {"undefined cluster",
       "current-context: other\n" +
           Kubeconfig("", "    {}").substr(Kubeconfig("", "").find("contexts:")),
       "cluster \"nowhere\" of context \"other\" is not defined in kubeconfig " + quoted},
      {"undefined user",
       "current-context: x\ncontexts:\n- name: x\n  context: {cluster: c}\n- name: x2\n  context: "
       "{cluster: c, user: u}\n"
       "clusters:\n- name: c\n  cluster: {server: https://h}\n",
       ""},
      {"unreadable CA", Kubeconfig("    certificate-authority: certs/nope.crt", "    {}"),
       "cannot read certificate-authority \"" + certs +
           "/nope.crt\" of cluster \"c1\": No such file or directory"},
      {"unreadable client key",
       Kubeconfig("", "    client-certificate: certs/client.crt\n    client-key: /nonexistent.key"),
       "cannot read client-key \"/nonexistent.key\" of user \"u1\": No such file or directory"},
      {"unreadable token file", Kubeconfig("", "    tokenFile: nope"),
       "cannot read tokenFile \"" + dir_.File("kube/nope") +
           "\" of user \"u1\": No such file or directory"},
      {"bad base64", Kubeconfig("    certificate-authority-data: abc*", "    {}"),
       "certificate-authority-data of cluster \"c1\": illegal base64 data at input byte 3"},
      {"certificate without key", Kubeconfig("", "    client-certificate: certs/client.crt"),
       "user \"u1\" has a client certificate but no client key"},
      {"key without certificate", Kubeconfig("", "    client-key: certs/client.key"),
       "user \"u1\" has a client key but no client certificate"},
      {"token and password", Kubeconfig("", "    token: t0ken\n    username: a\n    password: pw"),
       "user \"u1\" sets both a token and a username/password; only one may be used"},
      {"insecure with CA",
       Kubeconfig("    insecure-skip-tls-verify: true\n    certificate-authority: certs/ca.crt",
                  "    {}"),
       "cluster \"c1\" sets both insecure-skip-tls-verify and a certificate authority; only one "
       "may be used"},
      {"auth provider", Kubeconfig("", "    auth-provider:\n      name: oidc"),
       "user \"u1\" uses auth-provider \"oidc\", which is not supported; use an exec credential "
       "plugin"},
      {"exec version",
       Kubeconfig(
           "",
           "    exec:\n      apiVersion: client.authentication.k8s.io/v1alpha1\n      command: x"),
       "exec plugin of user \"u1\" has apiVersion \"client.authentication.k8s.io/v1alpha1\"; "
       "supported are "
       "client.authentication.k8s.io/v1 and client.authentication.k8s.io/v1beta1"},
      {"exec command",
       Kubeconfig("", "    exec:\n      apiVersion: client.authentication.k8s.io/v1"),
       "exec plugin of user \"u1\" has no command"},
  };
  for (const Case& c : cases) {
    auto config = Load(c.text);
    if (c.error.empty()) {
      // A context without a user is anonymous, not an error.
      EXPECT_TRUE(config) << c.name << ": " << config.error().text();
      continue;
    }
    ASSERT_FALSE(config) << c.name;
    EXPECT_TRUE(config.error().text().starts_with(c.error)) << c.name << ":\n"
                                                            << config.error().text();
    EXPECT_THAT(config.error().text(), Not(HasSubstr("t0ken"))) << c.name;
    EXPECT_THAT(config.error().text(), Not(HasSubstr("pw"))) << c.name;
  }
  auto missing = BuildConfigFromFile(dir_.File("absent"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text(),
            "cannot read kubeconfig \"" + dir_.File("absent") + "\": No such file or directory");
  auto undefined_user = Load(
      "current-context: x\ncontexts:\n- name: x\n  context: {cluster: c, user: u}\n"
      "clusters:\n- name: c\n  cluster: {server: https://h}\n");
  ASSERT_FALSE(undefined_user);
  EXPECT_EQ(undefined_user.error().text(),
            "user \"u\" of context \"x\" is not defined in kubeconfig " + quoted);
}

TEST_F(KubeconfigTest, EmptyPathMeansTheServiceAccount) {
  std::string account = dir_.File("kube/account");
  ASSERT_TRUE(sys::MakeDirs(account, 0700));
  ASSERT_TRUE(WriteFile(account + "/token", "account-token\n"));
  ASSERT_TRUE(WriteFile(account + "/ca.crt", kPEM));
  LoadOptions options;
  options.service_account_dir = account;
  {
    ScopedEnv host("KUBERNETES_SERVICE_HOST", "10.96.0.1");
    ScopedEnv port("KUBERNETES_SERVICE_PORT", "443");
    auto config = BuildConfigFromFile("", options);
    ASSERT_TRUE(config) << config.error().text();
    EXPECT_EQ(config->host, "https://10.96.0.1:443");
    EXPECT_EQ(config->bearer_token, "account-token");
    EXPECT_EQ(config->ca_data, kPEM);
  }
  {
    ScopedEnv host("KUBERNETES_SERVICE_HOST", "fd00::1");
    ScopedEnv port("KUBERNETES_SERVICE_PORT", "6443");
    EXPECT_EQ(BuildConfigFromFile("", options)->host, "https://[fd00::1]:6443");
    options.service_account_dir = dir_.File("nowhere");
    auto config = BuildConfigFromFile("", options);
    ASSERT_FALSE(config);
    EXPECT_EQ(config.error().text(), "cannot read the service account token \"" +
                                         dir_.File("nowhere") +
                                         "/token\": No such file or directory");
  }
  ScopedEnv host("KUBERNETES_SERVICE_HOST", std::nullopt);
  auto config = BuildConfigFromFile("", options);
  ASSERT_FALSE(config);
  EXPECT_EQ(config.error().text(),
            "no kubeconfig path given, and this process does not run inside a cluster "
            "(KUBERNETES_SERVICE_HOST and KUBERNETES_SERVICE_PORT are not set)");
}

class ExecPluginTest : public KubeconfigTest {
 protected:
  // A plugin script that records its arguments, its MODE variable and KUBERNETES_EXEC_INFO, then
  // runs the given body.
  std::string Plugin(std::string_view body) {
    std::string path = dir_.File("kube/plugin.sh");
    std::string script = fmt::format(
        "#!/bin/sh\nprintf '%s|' \"$@\" > \"{}\"\necho \"$MODE\" >> \"{}\"\nprintf '%s' "
        "\"$KUBERNETES_EXEC_INFO\" > \"{}\"\n{}\n",
        dir_.File("kube/args"), dir_.File("kube/args"), dir_.File("kube/info"), body);
    EXPECT_TRUE(tests::common::WriteExecutable(path, script));
    return path;
  }

  std::string ExecUser(std::string_view api_version, bool cluster_info = false,
                       std::string_view mode = "Never") {
    return fmt::format(
        "    exec:\n      apiVersion: client.authentication.k8s.io/{}\n      command: ./plugin.sh\n"
        "      args: [one, two words]\n      env:\n      - name: MODE\n        value: test-mode\n"
        "      interactiveMode: {}\n      provideClusterInfo: {}",
        api_version, mode, cluster_info);
  }

  std::string Read(std::string_view name) {
    return sys::ReadFile(dir_.File(name), 1 << 20).value();
  }
};

TEST_F(ExecPluginTest, TakesTheTokenOrCertificateItPrints) {
  for (std::string version : {"v1", "v1beta1"}) {
    Plugin(fmt::format(
        R"(echo '{{"kind":"ExecCredential","apiVersion":"client.authentication.k8s.io/{}",)"
        R"("status":{{"token":"plugin-token-{}"}}}}')",
        version, version));
    auto config = Load(Kubeconfig("    certificate-authority: certs/ca.crt", ExecUser(version)));
    ASSERT_TRUE(config) << config.error().text();
    ASSERT_TRUE(config->exec);
    EXPECT_EQ(config->exec->command, dir_.File("kube/./plugin.sh"));
    auto transport = TransportConfigFor(*config);
    ASSERT_TRUE(transport) << transport.error().text();
    EXPECT_EQ(transport->bearer_token, "plugin-token-" + version);
    EXPECT_EQ(transport->tls.ca_data, kPEM);
    EXPECT_EQ(Read("kube/args"), "one|two words|test-mode\n");
    EXPECT_EQ(Read("kube/info"), R"({"apiVersion":"client.authentication.k8s.io/)" + version +
                                     R"(","kind":"ExecCredential","spec":{"interactive":false}})");
  }

  // printf, not echo: the PEM texts hold "\n" escapes that some echo commands would expand.
  Plugin(fmt::format(
      R"(printf '%s' '{{"kind":"ExecCredential","apiVersion":"client.authentication.k8s.io/v1",)"
      R"("status":{{"clientCertificateData":{},"clientKeyData":{}}}}}')",
      nlohmann::json(kPEM).dump(), nlohmann::json(kKeyPEM).dump()));
  std::string cluster =
      "    certificate-authority: certs/ca.crt\n    tls-server-name: api.example\n"
      "    extensions:\n    - name: client.authentication.k8s.io/exec\n"
      "      extension: {audience: cluster-a, retries: 3}";
  auto config = Load(Kubeconfig(cluster, ExecUser("v1", true)));
  ASSERT_TRUE(config) << config.error().text();
  auto transport = TransportConfigFor(*config);
  ASSERT_TRUE(transport) << transport.error().text();
  EXPECT_EQ(transport->tls.cert_data, kPEM);
  EXPECT_EQ(transport->tls.key_data, kKeyPEM);
  EXPECT_EQ(transport->bearer_token, "");
  auto info = nlohmann::json::parse(Read("kube/info"));
  EXPECT_EQ(info["spec"]["cluster"],
            nlohmann::json::parse(
                R"({"server":"https://10.0.0.1:6443","tls-server-name":"api.example",)"
                R"("certificate-authority-data":")" +
                text::EncodeBase64(kPEM) + R"(","config":{"audience":"cluster-a","retries":3}})"));
}

TEST_F(ExecPluginTest, FailuresSayWhatHappenedButNotWhatWasPrinted) {
  std::string plugin = "\"" + dir_.File("kube/./plugin.sh") + "\"";
  struct Case {
    std::string name;
    std::string body;
    std::string error;
  };
  const std::vector<Case> cases = {
      // What it says on standard error reaches the user directly.
      {"exit status", "echo secret-output; echo 'login required' >&2; exit 3",
       "exec plugin " + plugin + " failed with exit status 3"},
      {"silent failure", "exit 1", "exec plugin " + plugin + " failed with exit status 1"},
      {"nothing printed", "true", "exec plugin " + plugin + " printed no credential"},
      {"not JSON", "echo 'secret-output{'",
       "exec plugin " + plugin + " printed something other than an ExecCredential JSON document"},
      {"wrong version",
       R"(echo '{"kind":"ExecCredential","apiVersion":"client.authentication.k8s.io/v1beta1","status":{"token":"secret-output"}}')",
       "exec plugin " + plugin +
           " answered with apiVersion \"client.authentication.k8s.io/v1beta1\", expected "
           "\"client.authentication.k8s.io/v1\""},
      {"no status",
       R"(echo '{"kind":"ExecCredential","apiVersion":"client.authentication.k8s.io/v1"}')",
       "exec plugin " + plugin + " returned no status"},
      {"no credential",
       R"(echo '{"kind":"ExecCredential","apiVersion":"client.authentication.k8s.io/v1","status":{}}')",
       "exec plugin " + plugin + " returned neither a token nor a client certificate and key"},
      {"half a pair",
       R"(echo '{"kind":"ExecCredential","apiVersion":"client.authentication.k8s.io/v1","status":{"clientKeyData":"secret-output"}}')",
       "exec plugin " + plugin + " returned a client certificate or key without the other"},
  };
  for (const Case& c : cases) {
    Plugin(c.body);
    auto config = Load(Kubeconfig("", ExecUser("v1")));
    ASSERT_TRUE(config) << config.error().text();
    auto client = HTTPClientFor(*config);
    ASSERT_FALSE(client) << c.name;
    EXPECT_EQ(client.error().text(), "getting credentials: " + c.error) << c.name;
    EXPECT_THAT(client.error().text(), Not(HasSubstr("secret-output"))) << c.name;
  }

  auto config = Load(Kubeconfig("",
                                "    exec:\n      apiVersion: client.authentication.k8s.io/v1\n"
                                "      command: ./absent-plugin\n      interactiveMode: Never\n"
                                "      installHint: install it first"));
  ASSERT_TRUE(config);
  auto client = HTTPClientFor(*config);
  ASSERT_FALSE(client);
  EXPECT_THAT(
      client.error().text(),
      HasSubstr("exec plugin \"" + dir_.File("kube/./absent-plugin") + "\" could not be run: "));
  EXPECT_THAT(client.error().text(), HasSubstr("\n\ninstall it first"));

  Plugin("sleep 5");
  config = Load(Kubeconfig("", ExecUser("v1")));
  // The plugin's own limit, or the time limit of the whole client when that is shorter.
  for (bool whole_client : {false, true}) {
    ClientOptions quick;
    if (whole_client) {
      quick.time_limit = std::chrono::milliseconds(200);
    } else {
      quick.exec.timeout = std::chrono::milliseconds(200);
    }
    client = HTTPClientFor(*config, quick);
    ASSERT_FALSE(client) << whole_client;
    EXPECT_THAT(client.error().text(), HasSubstr("timed out")) << whole_client;
  }
}

// A time limit holds every network wait to it; without one the limits stand as given.
TEST_F(KubeconfigTest, TimeLimitBoundsEveryNetworkWait) {
  using namespace std::chrono_literals;
  auto config = Load(Kubeconfig("", "    token: tok"));
  ASSERT_TRUE(config) << config.error().text();
  ClientOptions options;
  options.limits.connect_timeout = 10s;
  options.limits.min_rate = 7;
  auto client = HTTPClientFor(*config, options);
  ASSERT_TRUE(client) << client.error().text();
  EXPECT_EQ(client->config().limits.connect_timeout, 10s);
  EXPECT_EQ(client->config().limits.rate_window, 60s);
  EXPECT_EQ(client->config().limits.total_timeout, 0s);

  options.time_limit = 3s;
  client = HTTPClientFor(*config, options);
  ASSERT_TRUE(client) << client.error().text();
  EXPECT_EQ(client->config().limits.connect_timeout, 3s);
  EXPECT_EQ(client->config().limits.min_rate, 7u);
  EXPECT_EQ(client->config().limits.rate_window, 3s);
  EXPECT_EQ(client->config().limits.total_timeout, 3s);
}

// The loaded settings work against a real TLS server: client certificate, token and plugin token.
TEST_F(KubeconfigTest, ClientsReachTheService) {
  auto certs = tests::support::GenerateCertificates(dir_.path());
  ASSERT_TRUE(certs) << certs.error().text();
  tests::support::ServiceOptions options;
  options.cert_file = certs->server.cert_file;
  options.key_file = certs->server.key_file;
  options.client_ca_file = certs->ca.cert_file;
  options.bearer_token = "service-token";
  auto service = tests::support::SecretStoreService::Start(options);
  ASSERT_TRUE(service) << service.error().text();
  ASSERT_TRUE(tests::common::WriteExecutable(dir_.File("token-plugin"),
                                             R"(#!/bin/sh
echo '{"kind":"ExecCredential","apiVersion":"client.authentication.k8s.io/v1beta1","status":{"token":"service-token"}}')"));

  tests::support::KubeconfigOptions base;
  base.server = (*service)->url();
  base.ca_pem = certs->ca.cert_pem;
  std::vector<tests::support::KubeconfigOptions> variants(4, base);
  variants[0].client_cert_pem = certs->client.cert_pem;
  variants[0].client_key_pem = certs->client.key_pem;
  variants[1].token = "service-token";
  variants[2].exec = tests::support::ExecPlugin{
      "client.authentication.k8s.io/v1beta1", dir_.File("token-plugin"), {}, {}, false};
  variants[3].ca_pem.clear();
  variants[3].ca_file = certs->ca.cert_file;
  variants[3].client_cert_file = certs->client.cert_file;
  variants[3].client_key_file = certs->client.key_file;
  for (std::size_t i = 0; i < variants.size(); ++i) {
    std::string path = dir_.File("kubeconfig-" + std::to_string(i));
    ASSERT_TRUE(tests::support::WriteKubeconfig(path, variants[i]));
    auto config = BuildConfigFromFile(path);
    ASSERT_TRUE(config) << i << ": " << config.error().text();
    auto client = HTTPClientFor(*config);
    ASSERT_TRUE(client) << i << ": " << client.error().text();
    auto response =
        client->Do(http::NewRequest(
                       "GET", (*service)->url() +
                                  "/apis/secretstore.qel.io/v1alpha1/namespaces/n/keyvaluesecrets")
                       .value());
    ASSERT_TRUE(response) << i << ": " << response.error().text();
    EXPECT_EQ(response->status, "200 OK") << i;
  }
}

}  // namespace
}  // namespace platform::kube

namespace platform::kube {
namespace {

constexpr char kTwoContexts[] = R"(apiVersion: v1
kind: Config
current-context: first
contexts:
- name: first
  context: {cluster: c1, user: u1}
- name: second
  context: {cluster: c2, user: u2}
clusters:
- name: c1
  cluster: {server: "https://10.0.0.1:6443", insecure-skip-tls-verify: true}
- name: c2
  cluster: {server: "https://10.0.0.2:6443", tls-server-name: api.second.test}
users:
- name: u1
  user: {token: first-token}
- name: u2
  user: {token: second-token}
)";

// A context named by the caller wins over current-context, cluster and user alike.
TEST_F(KubeconfigTest, UsesTheContextItIsGiven) {
  std::string path = dir_.File("kube/config");
  ASSERT_TRUE(WriteFile(path, kTwoContexts));
  LoadOptions options;
  options.context = "second";
  auto config = BuildConfigFromFile(path, options);
  ASSERT_TRUE(config) << config.error().text();
  EXPECT_EQ(config->context_name, "second");
  EXPECT_EQ(config->host, "https://10.0.0.2:6443");
  EXPECT_EQ(config->server_name, "api.second.test");
  EXPECT_FALSE(config->insecure);
  EXPECT_EQ(config->bearer_token, "second-token");

  options.context = "";
  EXPECT_EQ(BuildConfigFromFile(path, options)->bearer_token, "first-token");

  options.context = "third";
  auto missing = BuildConfigFromFile(path, options);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text(),
            "context \"third\" is not defined in kubeconfig \"" + path + "\"");
  // Named explicitly, a context needs no current-context in the file.
  ASSERT_TRUE(WriteFile(
      path,
      std::string(kTwoContexts).replace(0, std::string_view(kTwoContexts).find("contexts:"), "")));
  options.context = "first";
  EXPECT_TRUE(BuildConfigFromFile(path, options));
}

TEST_F(KubeconfigTest, ReadsKubeconfigBooleansAndImpersonation) {
  for (std::string_view word :
       {"true", "True", "TRUE", "y", "Y", "yes", "Yes", "YES", "on", "On", "ON"}) {
    auto config = Load(Kubeconfig(
        fmt::format("    insecure-skip-tls-verify: {}\n    disable-compression: {}", word, word),
        "    {}"));
    ASSERT_TRUE(config) << word << ": " << config.error().text();
    EXPECT_TRUE(config->insecure) << word;
    EXPECT_TRUE(config->disable_compression) << word;
  }
  for (std::string_view word :
       {"false", "False", "FALSE", "n", "N", "no", "No", "NO", "off", "Off", "OFF"}) {
    auto config = Load(Kubeconfig(fmt::format("    insecure-skip-tls-verify: {}", word), "    {}"));
    ASSERT_TRUE(config) << word << ": " << config.error().text();
    EXPECT_FALSE(config->insecure) << word;
  }
  // Quoted, a word is a string, and a string is not a boolean.
  for (std::string_view word : {"\"yes\"", "'on'", "yess", "1"}) {
    auto config = Load(Kubeconfig(fmt::format("    insecure-skip-tls-verify: {}", word), "    {}"));
    ASSERT_FALSE(config) << word;
    EXPECT_THAT(config.error().text(),
                HasSubstr("clusters[0].cluster.insecure-skip-tls-verify: expected a boolean"));
  }

  auto config = Load(Kubeconfig(
      "",
      "    token: t0ken\n    as: jane\n    as-uid: \"1234\"\n    as-groups: [devs, ops]\n"
      "    as-user-extra:\n      scopes.example.test/project: [alpha, beta]\n"
      "      plain: [one]\n      \"odd key%\": [x]"));
  ASSERT_TRUE(config) << config.error().text();
  auto transport = TransportConfigFor(*config);
  ASSERT_TRUE(transport) << transport.error().text();
  std::vector<std::pair<std::string, std::string>> headers;
  for (const http::Header& header : transport->headers)
    headers.emplace_back(header.name, header.value);
  EXPECT_EQ(headers, (std::vector<std::pair<std::string, std::string>>{
                         {"Impersonate-User", "jane"},
                         {"Impersonate-Uid", "1234"},
                         {"Impersonate-Group", "devs"},
                         {"Impersonate-Group", "ops"},
                         {"Impersonate-Extra-odd%20key%25", "x"},
                         {"Impersonate-Extra-plain", "one"},
                         {"Impersonate-Extra-scopes.example.test%2Fproject", "alpha"},
                         {"Impersonate-Extra-scopes.example.test%2Fproject", "beta"},
                     }));

  auto groups_alone = Load(Kubeconfig("", "    as-groups: [devs]"));
  ASSERT_FALSE(groups_alone);
  EXPECT_EQ(groups_alone.error().text(),
            "user \"u1\" sets as-uid, as-groups or as-user-extra without as (the user to act as)");
}

TEST_F(KubeconfigTest, ChecksProxySchemesAndKeyPairs) {
  for (std::string_view proxy : {"http://proxy.test:3128", "https://proxy.test",
                                 "socks5://u:p@proxy.test:1080", "HTTP://proxy.test"}) {
    auto config = Load(Kubeconfig(fmt::format("    proxy-url: \"{}\"", proxy), "    {}"));
    ASSERT_TRUE(config) << proxy << ": " << config.error().text();
    EXPECT_EQ(config->proxy_url, proxy);
  }
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"ftp://u:s3cret@proxy.test", "\"ftp\""},
      {"proxy.test:3128", "\"proxy.test\""},
      {"//proxy.test", "\"\""}};
  for (const auto& [proxy, scheme] : refused) {
    auto config = Load(Kubeconfig(fmt::format("    proxy-url: \"{}\"", proxy), "    {}"));
    ASSERT_FALSE(config) << proxy;
    EXPECT_EQ(config.error().text(), "proxy-url of cluster \"c1\" has the unsupported scheme " +
                                         scheme + "; it must be http, https or socks5");
  }

  auto certs = tests::support::GenerateCertificates(dir_.path());
  ASSERT_TRUE(certs) << certs.error().text();
  auto user = [](const tests::support::KeyPair& cert, const tests::support::KeyPair& key) {
    return fmt::format("    client-certificate: {}\n    client-key: {}", cert.cert_file,
                       key.key_file);
  };
  EXPECT_TRUE(Load(Kubeconfig("", user(certs->client, certs->client))));
  auto mismatch = Load(Kubeconfig("", user(certs->client, certs->other_client)));
  ASSERT_FALSE(mismatch);
  EXPECT_EQ(mismatch.error().text(),
            "the client key of user \"u1\" does not match its client certificate");
}

// A static credential of the user entry is used as it is: the plugin never runs, and nothing it
// would print is combined with it.
TEST_F(ExecPluginTest, StaticCredentialsWinOverThePlugin) {
  ASSERT_TRUE(WriteFile(dir_.File("kube/empty-token"), " \n"));
  Plugin(
      R"(echo '{"kind":"ExecCredential","apiVersion":"client.authentication.k8s.io/v1","status":{"token":"plugin-token"}}')");
  struct Case {
    std::string name;
    std::string user;
    std::string token;
    std::string username = "";
    bool cert = false;
  };
  const std::vector<Case> cases = {
      {"token", "    token: inline", "inline"},
      {"token file", "    tokenFile: token", "file-token"},
      {"basic", "    username: admin\n    password: pw", "", "admin"},
      {"client certificate",
       "    client-certificate: certs/client.crt\n    client-key: certs/client.key", "", "", true},
      {"no static credential", "    {}", "plugin-token"},
  };
  for (const Case& c : cases) {
    std::remove(dir_.File("kube/args").c_str());
    std::string user = c.user == "    {}" ? ExecUser("v1") : c.user + "\n" + ExecUser("v1");
    auto config = Load(Kubeconfig("", user));
    ASSERT_TRUE(config) << c.name << ": " << config.error().text();
    auto transport = TransportConfigFor(*config);
    ASSERT_TRUE(transport) << c.name << ": " << transport.error().text();
    EXPECT_EQ(transport->bearer_token, c.token) << c.name;
    EXPECT_EQ(transport->username, c.username) << c.name;
    EXPECT_EQ(!transport->tls.cert_data.empty(), c.cert) << c.name;
    EXPECT_EQ(sys::ReadFile(dir_.File("kube/args"), 1024).has_value(),
              c.name == "no static credential")
        << c.name;
  }

  auto empty = Load(Kubeconfig("", "    tokenFile: empty-token\n" + ExecUser("v1")));
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().text(), "read empty token from tokenFile \"" +
                                      dir_.File("kube/empty-token") + "\" of user \"u1\"");
}

TEST_F(ExecPluginTest, InteractiveModeIsCheckedAndDefaulted) {
  auto mode = [&](std::string_view version, std::string_view line) {
    return Load(
        Kubeconfig("", fmt::format("    exec:\n      apiVersion: client.authentication.k8s.io/{}\n"
                                   "      command: ./plugin.sh\n{}",
                                   version, line)));
  };
  EXPECT_EQ(mode("v1beta1", "")->exec->interactive_mode, "IfAvailable");
  EXPECT_EQ(mode("v1", "      interactiveMode: Always")->exec->interactive_mode, "Always");
  EXPECT_EQ(mode("v1", "      provideClusterInfo: on\n      interactiveMode: Never")
                ->exec->provide_cluster_info,
            true);
  auto missing = mode("v1", "");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text(),
            "exec plugin of user \"u1\" sets no interactiveMode; client.authentication.k8s.io/v1 "
            "plugins must set Never, IfAvailable or Always");
  auto invalid = mode("v1beta1", "      interactiveMode: Sometimes");
  ASSERT_FALSE(invalid);
  EXPECT_EQ(invalid.error().text(),
            "exec plugin of user \"u1\" has interactiveMode \"Sometimes\"; it must be Never, "
            "IfAvailable or Always");
}

// Who gets the terminal: the plugin's mode, whether standard input is a terminal, and the two
// switches of the command layer decide. A plugin refused before it runs leaves no trace.
TEST_F(ExecPluginTest, TheTerminalGoesToPluginsThatMayUseIt) {
  Plugin(R"(if [ -t 0 ]; then echo terminal; else echo none; fi > ")" + dir_.File("kube/stdin") +
         R"("
echo 'visit https://login.test/device and enter ABCD-EFGH' >&2
echo '{"kind":"ExecCredential","apiVersion":"client.authentication.k8s.io/v1","status":{"token":"plugin-token"}}')");
  auto pty = tests::support::PseudoTerminal::Open();
  ASSERT_TRUE(pty) << pty.error().text();
  int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(null, 0);
  struct Case {
    std::string name;
    std::string mode;
    bool terminal;
    ExecOptions options;
    std::string error;  // empty: the plugin runs and sees what `interactive` says
    bool interactive = false;
  };
  ExecOptions plain, stdin_in_use, no_interaction;
  stdin_in_use.stdin_in_use = true;
  no_interaction.no_interaction = true;
  const std::string always = "getting credentials: exec plugin \"" + dir_.File("kube/./plugin.sh") +
                             "\" has interactiveMode Always, but ";
  const std::vector<Case> cases = {
      {"IfAvailable at a terminal", "IfAvailable", true, plain, "", true},
      {"Always at a terminal", "Always", true, plain, "", true},
      {"Never at a terminal", "Never", true, plain, ""},
      {"IfAvailable without a terminal", "IfAvailable", false, plain, ""},
      {"IfAvailable with standard input in use", "IfAvailable", true, stdin_in_use, ""},
      {"IfAvailable in shell completion", "IfAvailable", true, no_interaction, ""},
      {"Always without a terminal", "Always", false, plain,
       always + "standard input is not a terminal"},
      {"Always with standard input in use", "Always", true, stdin_in_use,
       always + "standard input is in use: the command reads its input from it"},
      {"Always in shell completion", "Always", true, no_interaction,
       always + "shell completion runs without interaction"},
  };
  for (const Case& c : cases) {
    std::remove(dir_.File("kube/stdin").c_str());
    auto config = Load(Kubeconfig("", ExecUser("v1", false, c.mode)));
    ASSERT_TRUE(config) << c.name << ": " << config.error().text();
    tests::support::ScopedStdin stdin_is(c.terminal ? pty.value()->terminal() : null);
    auto transport = TransportConfigFor(*config, c.options);
    if (!c.error.empty()) {
      ASSERT_FALSE(transport) << c.name;
      EXPECT_EQ(transport.error().text(), c.error) << c.name;
      EXPECT_FALSE(sys::ReadFile(dir_.File("kube/stdin"), 64)) << c.name << ": the plugin ran";
      continue;
    }
    ASSERT_TRUE(transport) << c.name << ": " << transport.error().text();
    EXPECT_EQ(transport->bearer_token, "plugin-token") << c.name;
    EXPECT_EQ(Read("kube/stdin"), c.interactive ? "terminal\n" : "none\n") << c.name;
    EXPECT_EQ(nlohmann::json::parse(Read("kube/info"))["spec"]["interactive"], c.interactive)
        << c.name;
  }
  ::close(null);
}

TEST_F(ExecPluginTest, ClusterInfoCarriesEveryClusterField) {
  Plugin(
      R"(echo '{"kind":"ExecCredential","apiVersion":"client.authentication.k8s.io/v1","status":{"token":"t"}}')");
  auto config =
      Load(Kubeconfig("    insecure-skip-tls-verify: yes\n    proxy-url: socks5://proxy.test:1080\n"
                      "    disable-compression: on\n    tls-server-name: api.example",
                      ExecUser("v1", true)));
  ASSERT_TRUE(config) << config.error().text();
  ASSERT_TRUE(TransportConfigFor(*config));
  EXPECT_EQ(nlohmann::json::parse(Read("kube/info"))["spec"]["cluster"],
            nlohmann::json::parse(
                R"({"server":"https://10.0.0.1:6443","tls-server-name":"api.example",)"
                R"("insecure-skip-tls-verify":true,"proxy-url":"socks5://proxy.test:1080",)"
                R"("disable-compression":true})"));
}

}  // namespace
}  // namespace platform::kube
