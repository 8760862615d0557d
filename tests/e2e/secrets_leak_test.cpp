// Credentials and secret content never reach the console: every leaf command at the highest
// verbosity, with each kind of credential the kubeconfig can carry.
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/plugin_fixture.h"

namespace e2e {
namespace {

using tests::support::KubeconfigOptions;
using tests::support::ServiceOptions;

// These strings are distinctive enough for a plain substring search: ordinary output has no reason
// to contain them, so a hit means a leak.
constexpr const char* kPassword = "basic-pass-d83f10";
constexpr const char* kSecretKey = "hidden-key-3b9a";
constexpr const char* kSecretValue = "s3cr3t-value-7c1e";

// SetUp prepares a service and request files that fit all tests. Each test then writes a
// kubeconfig with its kind of credential and searches the output of its commands for the strings
// of Forbidden().
class SecretsLeakTest : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    if (HasFatalFailure()) return;
    // A service that takes either the client certificate or the bearer token.
    ServiceOptions options = DefaultServiceOptions();
    options.bearer_token = kToken;
    // The new service has another URL and its own store, so the contexts are written again and the
    // objects are put only after this. The kubeconfig from the base SetUp still names the old URL
    // until a test replaces it through Base().
    RestartService(options);
    if (HasFatalFailure()) return;
    UseContexts({DefaultContext()});
    service_->Put(kNamespace, "secretstorepolicies", {{"metadata", {{"name", "stored"}}}});
    service_->Put(kNamespace, "secretstoreroles", {{"metadata", {{"name", "stored"}}}});
    service_->Put(kNamespace, "keyvaluesecrets",
                  {{"metadata", {{"name", "stored"}}}, {"spec", {{"k", "plain"}}}});

    policy_ = RequestFile(
        "policy.yaml",
        "apiVersion: v1alpha1\nkind: SecretStorePolicy\nmetadata:\n  name: team1-db\n"
        "spec:\n  paths:\n    - path: secret/data/team1/db\n      capabilities: [read]\n");
    role_ =
        RequestFile("role.yaml",
                    "apiVersion: v1alpha1\nkind: SecretStoreRole\nmetadata:\n  name: team1-app\n"
                    "spec:\n  name: team1-app\n  policies: [team1-db]\n  serviceAccounts: [app]\n"
                    "  namespaces: [team1]\n");
    // The value appears twice, directly under its key and inside a nested list, so hiding only the
    // top level of the spec would not be enough.
    secret_ =
        RequestFile("secret.yaml", fmt::format("metadata:\n  name: team1-api\nspec:\n  {}: {}\n"
                                               "  nested:\n    - {}\n",
                                               kSecretKey, kSecretValue, kSecretValue));
    // Documents that fail to load: the messages must not quote the content either.
    broken_secret_ =
        RequestFile("broken.yaml", fmt::format("metadata:\n  name: x\nspec:\n  {}: {}\n  bad: [\n",
                                               kSecretKey, kSecretValue));
    // The key here is a sequence, written in YAML's explicit "? key" form, while the document
    // above fails on a bracket that is never closed. The two take different ways to an error, each
    // with the secret nearby.
    bad_key_secret_ =
        RequestFile("badkey.yaml", fmt::format("metadata:\n  name: x\nspec:\n  ? [{}]\n  : {}\n",
                                               kSecretKey, kSecretValue));
    // The line break is part of the test: BearerTokens needs the command to succeed with this
    // file, which it could not if the break were sent as part of the token.
    ASSERT_TRUE(tests::common::WriteFile(dir_.File("token"), std::string(kToken) + "\n"));
    // Doubled braces are fmt's escape for single ones; only the pair inside the quotes is
    // replaced, by the token.
    const std::string credential = fmt::format(
        R"({{"apiVersion":"client.authentication.k8s.io/v1","kind":"ExecCredential","status":{{"token":"{}"}}}})",
        kToken);
    // A batch file where the plugin is a Windows program.
    ASSERT_TRUE(tests::common::WriteExecutable(
        CredentialPlugin(), WindowsPlugin() ? "@echo " + credential + "\r\n"
                                            : "#!/bin/sh\necho '" + credential + "'\n"));
  }

  // SetUp writes the script under this name and BearerTokens puts it into the kubeconfig, so both
  // have to take the same choice of platform.
  std::string CredentialPlugin() const {
    return dir_.File(WindowsPlugin() ? "credential.cmd" : "credential.sh");
  }

  // Every leaf command, at --verbose 9.
  std::vector<std::vector<std::string>> Commands() const {
    // Three kinds with six commands each, and the two documents that fail to load, make 20
    // commands.
    std::vector<std::vector<std::string>> commands;
    // The empty kind stands for secrets, whose commands have no word before the verb.
    for (std::string kind : {"policy", "role", ""}) {
      std::vector<std::string> prefix;
      if (!kind.empty()) prefix.push_back(kind);
      const std::string& file = kind == "policy" ? policy_ : kind == "role" ? role_ : secret_;
      // The delete comes last for each kind, so that in a first pass get and list still find the
      // stored object.
      for (std::vector<std::string> rest : {std::vector<std::string>{"create", "-f", file},
                                            {"update", "-f", file},
                                            {"get", "stored"},
                                            {"get", "stored", "-o", "json"},
                                            {"list"},
                                            {"delete", "stored", "--yes"}}) {
        std::vector<std::string> args = prefix;
        args.insert(args.end(), rest.begin(), rest.end());
        args.insert(args.end(), {"--verbose", "9"});
        commands.push_back(args);
      }
    }
    commands.push_back({"create", "-f", broken_secret_, "--verbose", "9"});
    commands.push_back({"update", "-f", bad_key_secret_, "--verbose", "9"});
    return commands;
  }

  // What must never be printed: the credentials, each line of the private keys' PEM bodies and
  // slices of their base64 forms, and the secret's key and value.
  std::vector<std::string> Forbidden() const {
    std::vector<std::string> forbidden = {kToken, kPassword, kSecretKey, kSecretValue};
    // The server and authority keys are never given to the plugin as credentials, but they are
    // searched for as well.
    for (const std::string* pem :
         {&certs_.client.key_pem, &certs_.server.key_pem, &certs_.ca.key_pem}) {
      std::string_view rest = *pem;
      while (!rest.empty()) {
        std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        // The BEGIN and END lines are the same for every key of a kind and give nothing away, so
        // finding them is no leak.
        if (!line.empty() && !line.starts_with("-----")) forbidden.emplace_back(line);
        // Without a line break left, end is npos and the rest becomes empty, which ends the loop
        // after a last line that has none.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
      }
      std::string encoded = tests::support::Base64(*pem);
      // Cut into slices so that a key printed in part is found too: a stretch of 47 characters
      // within the slices holds at least one of them whole. A tail shorter than 24 is left out;
      // 100 characters give slices at 0, 24, 48 and 72.
      for (std::size_t i = 0; i + 24 <= encoded.size(); i += 24)
        forbidden.push_back(encoded.substr(i, 24));
    }
    return forbidden;
  }

  void UseKubeconfig(const KubeconfigOptions& options) {
    ASSERT_TRUE(tests::support::WriteKubeconfig(kubeconfig_, options));
  }

  // Holds no credential, so each test adds just the kind it is about. The URL is read at the call,
  // which gives that of the restarted service.
  KubeconfigOptions Base() const {
    KubeconfigOptions options;
    options.server = service_->url();
    options.ca_pem = certs_.ca.cert_pem;
    return options;
  }

  // None of `forbidden` in what the command printed, but `allowed`.
  static void ExpectNoneShown(const RunResult& run, const std::string& command,
                              const std::vector<std::string>& forbidden,
                              std::string_view allowed = {}) {
    for (const std::string& secret : forbidden) {
      // The default is an empty view, which equals none of the forbidden strings, so nothing is
      // let through unless a caller names it.
      if (secret == allowed) continue;
      EXPECT_EQ(run.out.find(secret), std::string::npos) << command << " printed " << secret << "\n"
                                                         << run.out;
      EXPECT_EQ(run.err.find(secret), std::string::npos) << command << " printed " << secret << "\n"
                                                         << run.err;
    }
  }

  void ExpectNothingLeaks(std::string_view credential) {
    // First proves that this verbosity does trace requests. If logging were silent, the searches
    // below would pass without having looked at anything.
    RunResult traced = Run({"policy", "list", "--verbose", "9"});
    EXPECT_NE(traced.err.find("[PerformRequest] method: GET"), std::string::npos)
        << credential << ": no trace\n"
        << traced.err;
    const std::vector<std::string> forbidden = Forbidden();
    // Exit statuses are not checked here: the two broken documents have to fail, and a second pass
    // in the same test finds the stored objects already deleted.
    for (const auto& args : Commands()) {
      service_->ClearRequests();
      RunResult run = Run(args);
      ExpectNoneShown(run, fmt::format("{} ({})", fmt::join(args, " "), credential), forbidden);
    }
  }

  std::string policy_, role_, secret_, broken_secret_, bad_key_secret_;
};

TEST_F(SecretsLeakTest, MutualTLS) {
  KubeconfigOptions options = Base();
  options.client_cert_pem = certs_.client.cert_pem;
  options.client_key_pem = certs_.client.key_pem;
  UseKubeconfig(options);
  // The credentials work: the commands reach the service and succeed.
  RunResult list = Run({"policy", "list"});
  ASSERT_EQ(list.status, 0) << list.err;
  ExpectNothingLeaks("client certificate");
}

// The commands that take whole folders or values: apply, a secret from a literal, and diff, which
// shows a secret's keys, so that a change can be seen, and never its values.
TEST_F(SecretsLeakTest, ApplyValuesAndDiff) {
  KubeconfigOptions options = Base();
  options.client_cert_pem = certs_.client.cert_pem;
  options.client_key_pem = certs_.client.key_pem;
  UseKubeconfig(options);
  // Differs from secret_ in the same places, the key and the nested list, so that diff has changed
  // values to show.
  service_->Put(kNamespace, "keyvaluesecrets",
                {{"metadata", {{"name", "team1-api"}}},
                 {"spec", {{kSecretKey, "before"}, {"nested", {"before"}}}}});
  // The diff must run before apply, which would store the new values and leave it no change to
  // show.
  const std::vector<std::string> commands[] = {
      {"diff", "-f", secret_, "--verbose", "9"},
      {"policy", "apply", "-f", policy_, "--verbose", "9"},
      {"apply", "-f", secret_, "--verbose", "9"},
      {"create", "team1-api2", "--from-literal", fmt::format("{}={}", kSecretKey, kSecretValue),
       "--verbose", "9"},
  };
  const std::vector<std::string> forbidden = Forbidden();
  for (const auto& args : commands) {
    RunResult run = Run(args);
    const bool diff = args[0] == "diff";
    // A diff that finds changes exits with 1, which is no failure here; the other commands must
    // succeed.
    EXPECT_EQ(run.status, diff ? 1 : 0) << run.err;
    if (diff) {
      // Without this, a diff that printed nothing would pass the search as well.
      EXPECT_NE(run.out.find("'*** (before)'"), std::string::npos) << run.out;
    }
    // diff shows the keys, so that a change can be seen.
    ExpectNoneShown(run, args[0], forbidden, diff ? std::string_view(kSecretKey) : "");
  }
}

// The kubeconfig holds only the paths here. The key material is that of MutualTLS, so the same
// forbidden strings apply once the plugin has read the files.
TEST_F(SecretsLeakTest, MutualTLSFromFiles) {
  KubeconfigOptions options = Base();
  options.client_cert_file = certs_.client.cert_file;
  options.client_key_file = certs_.client.key_file;
  UseKubeconfig(options);
  ASSERT_EQ(Run({"policy", "list"}).status, 0);
  ExpectNothingLeaks("client certificate files");
}

// One token in three ways: written in the kubeconfig, read from a file, and printed by a
// credential program. No client certificate is set, so a successful list shows that the token
// itself was accepted.
TEST_F(SecretsLeakTest, BearerTokens) {
  KubeconfigOptions inline_token = Base();
  inline_token.token = kToken;
  KubeconfigOptions token_file = Base();
  token_file.token_file = dir_.File("token");
  KubeconfigOptions exec = Base();
  exec.exec.emplace();
  exec.exec->command = CredentialPlugin();
  for (const auto& [name, options] :
       {std::pair{"token", inline_token}, {"token file", token_file}, {"exec", exec}}) {
    UseKubeconfig(options);
    RunResult list = Run({"policy", "list"});
    ASSERT_EQ(list.status, 0) << name << ": " << list.err;
    ExpectNothingLeaks(name);
  }
}

// The service was set up for a client certificate or the bearer token, so no command is asked to
// succeed with a password; what counts is that the output does not show it.
TEST_F(SecretsLeakTest, BasicAuth) {
  KubeconfigOptions options = Base();
  options.user_name = "admin";
  UseKubeconfig(options);
  std::string yaml = tests::support::KubeconfigYAML(options);
  // The fixture writes no basic credentials of its own; add them to the user.
  yaml.replace(yaml.find("    {}\n"), 7,
               fmt::format("    username: admin\n    password: {}\n", kPassword));
  ASSERT_TRUE(tests::common::WriteFile(kubeconfig_, yaml));
  ExpectNothingLeaks("basic auth");
}

}  // namespace
}  // namespace e2e
