// create, update and delete against the test service: what was sent, what the user saw.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "tests/e2e/plugin_fixture.h"

namespace e2e {
namespace {

using MutatingTest = PluginTest;
using tests::support::ScriptedAnswer;

constexpr const char* kPolicy =
    "apiVersion: v1alpha1\n"
    "kind: SecretStorePolicy\n"
    "metadata:\n"
    "  name: team1-db\n"
    "spec:\n"
    "  paths:\n"
    "    - path: secret/data/team1/db\n"
    "      capabilities: [read, list]\n";
constexpr const char* kPolicyBody =
    R"({"apiVersion":"v1alpha1","kind":"SecretStorePolicy","metadata":{"name":"team1-db"},)"
    R"("spec":{"paths":[{"path":"secret/data/team1/db","capabilities":["read","list"]}]}})";

TEST_F(MutatingTest, CreatePolicySendsTheBodyAndReportsSuccess) {
  RunResult run = Run({"policy", "create", "-f", RequestFile("p.yaml", kPolicy)});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "Policy 'team1-db' is created successfully.\n");
  EXPECT_EQ(run.err, "");
  auto requests = service_->requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].path, PolicyPath());
  EXPECT_EQ(requests[0].body, kPolicyBody);
  ASSERT_NE(requests[0].Header("Content-Type"), nullptr);
  EXPECT_EQ(*requests[0].Header("Content-Type"), "application/json");

  // The same name again: the service refuses with its reason, and the command fails.
  RunResult again = Run({"policy", "create", "--file", RequestFile("p.yaml", kPolicy)});
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(again.out, "");
  EXPECT_EQ(again.err,
            "[x] failed to create policy: 409 Conflict\n    secretstorepolicies \"team1-db\" "
            "already exists\n");

  // "-f=" names the file "=", here inside the scratch folder.
  RequestFile("=", kPolicy);
  service_->ClearRequests();
  service_->Script(ScriptedAnswer{201, "{}"});
  RunResult equals = RunIn(dir_.path(), {"policy", "create", "-f="});
  EXPECT_EQ(equals.status, 0) << equals.err;
  EXPECT_EQ(equals.out, "Policy 'team1-db' is created successfully.\n");
  ASSERT_EQ(service_->requests().size(), 1u);
  EXPECT_EQ(service_->requests()[0].body, kPolicyBody);
}

std::string StatusBody(const std::string& message) {
  return nlohmann::json({{"kind", "Status"},
                         {"apiVersion", "v1"},
                         {"status", "Failure"},
                         {"message", message},
                         {"reason", "Conflict"},
                         {"code", 409}})
      .dump();
}

TEST_F(MutatingTest, RefusedChangesFailWithTheServiceReason) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string body;
    std::string err;
  } cases[] = {
      // Statuses that count as failures although they report success elsewhere.
      {{"policy", "create", "-f", "p.yaml"}, 200, "{}", "[x] failed to create policy: 200 OK\n"},
      {{"role", "delete", "-y", "x"}, 204, "", "[x] failed to delete role: 204 No Content\n"},
      {{"policy", "delete", "x", "--yes"},
       202,
       "{}",
       "[x] failed to delete policy: 202 Accepted\n"},
      {{"update", "-f", "s.yaml"}, 201, "{}", "[x] failed to update secret: 201 Created\n"},
      // The service's reason, from a Status object only.
      {{"policy", "delete", "x", "--yes"},
       404,
       StatusBody("secretstorepolicies \"x\" not found"),
       "[x] failed to delete policy: 404 Not Found\n    secretstorepolicies \"x\" not found\n"},
      {{"role", "create", "-f", "r.yaml"},
       401,
       StatusBody("Unauthorized"),
       "[x] failed to create role: 401 Unauthorized\n    Unauthorized\n    the service did not "
       "accept the credentials of user \"test-user\" of the kubeconfig KUBECONFIG\n"},
      {{"role", "update", "-f", "r.yaml"},
       403,
       StatusBody("forbidden: \x1b[31mred\nnext\tline \u0085"),
       "[x] failed to update role: 403 Forbidden\n    forbidden: \\x1b[31mred\\nnext\\tline "
       "\\u0085\n"},
      {{"update", "-f", "s.yaml"},
       422,
       StatusBody("spec: Invalid value"),
       "[x] failed to update secret: 422 Unprocessable Entity\n    spec: Invalid value\n"},
      {{"create", "-f", "s.yaml"},
       500,
       R"({"kind":"Other","message":"not a status"})",
       "[x] failed to create secret: 500 Internal Server Error\n"},
      {{"create", "-f", "s.yaml"},
       500,
       R"({"kind":"Status","message":42})",
       "[x] failed to create secret: 500 Internal Server Error\n"},
      {{"create", "-f", "s.yaml"},
       500,
       "<html>\x01\x02\xff</html>",
       "[x] failed to create secret: 500 Internal Server Error\n"},
      {{"create", "-f", "s.yaml"},
       500,
       StatusBody(std::string(70 * 1024, 'm')),
       "[x] failed to create secret: 500 Internal Server Error\n"},
  };
  RequestFile("p.yaml", kPolicy);
  RequestFile("r.yaml", "metadata:\n  name: team1-reader\nspec:\n  policies: [team1-db]\n");
  RequestFile("s.yaml", "metadata:\n  name: team1-api\nspec:\n  key: value\n");
  for (auto c : cases) {
    for (auto& arg : c.args)
      if (arg.ends_with(".yaml")) arg = dir_.File(arg);
    if (auto at = c.err.find("KUBECONFIG"); at != std::string::npos)
      c.err.replace(at, 10, kubeconfig_);
    service_->Script(ScriptedAnswer{c.status, c.body});
    RunResult run = Run(c.args);
    EXPECT_EQ(run.status, 1) << c.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
  }
}

TEST_F(MutatingTest, UpdateAcceptsCreatedForPoliciesAndRoles) {
  service_->Script(ScriptedAnswer{201, "{}"});
  RunResult run = Run({"policy", "update", "-f", RequestFile("p.yaml", kPolicy)});
  EXPECT_EQ(run.out, "Policy 'team1-db' is updated successfully.\n");
  auto requests = service_->requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "PUT");
  EXPECT_EQ(requests[0].path, PolicyPath("team1-db"));
}

TEST_F(MutatingTest, InvalidDocumentsSendNothing) {
  struct Case {
    std::vector<std::string> args;
    std::string file;
    std::string err;
  } cases[] = {
      {{"policy", "create"},
       "metadata:\n  name: db\nspec:\n  paths:\n    - path: secret/data/team1/x\n      "
       "capabilities: [read]\n",
       "Error: policy validation failed: policy name validation failed: name must be prefixed with "
       "namespace "
       "'team1'\n"},
      {{"policy", "create"},
       "metadata:\n  name: team1-x\nspec:\n  paths:\n    - path: secret/data/team1/x\n      "
       "capabilities: [READ]\n",
       "Error: policy validation failed: invalid capability \"READ\" in spec.paths[0]; only "
       "'read', 'list', "
       "'deny' are allowed\n"},
      {{"role", "update"},
       "metadata:\n  name: '   '\n",
       "Error: role validation failed: role name missing in metadata\n"},
      {{"update"},
       "metadata:\n  name: 42\n",
       "Error: secret name not found in metadata or invalid type\n"},
      {{"create"}, "metadata: [1]\n", ""},
  };
  for (auto c : cases) {
    c.args.push_back("-f");
    c.args.push_back(RequestFile("doc.yaml", c.file));
    RunResult run = Run(c.args);
    EXPECT_EQ(run.status, 1) << c.file;
    if (!c.err.empty()) {
      EXPECT_EQ(run.err, c.err);
    } else {
      EXPECT_TRUE(run.err.starts_with(
          "Error: failed to load the request body from the yaml file: failed to parse "
          "YAML file "))
          << run.err;
    }
  }
  RunResult missing = Run({"create", "-f", dir_.File("missing.yaml")});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err,
            "Error: failed to load the request body from the yaml file: failed to read YAML file " +
                dir_.File("missing.yaml") + ": No such file or directory\n");
  EXPECT_TRUE(service_->requests().empty());
}

TEST_F(MutatingTest, SecretCreateSendsDocumentWithoutTestingTheName) {
  RunResult run =
      Run({"create", "-f",
           RequestFile("s.yaml", "metadata:\n  name: 42\nspec:\n  when: 2024-01-01\n")});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(
      run.err,
      "[x] failed to create secret: 422 Unprocessable Entity\n    metadata.name: Required value\n");
  ASSERT_EQ(service_->requests().size(), 1u);
  EXPECT_EQ(service_->requests()[0].body,
            R"({"metadata":{"name":42},"spec":{"when":"2024-01-01T00:00:00Z"}})");
}

TEST_F(MutatingTest, DeletePromptReadsOneWord) {
  struct Case {
    std::string input;
    int status;
    std::string out_after_prompt;
    std::string err;
    bool sent;
  } cases[] = {
      {"y\n", 0, "Policy 'team1-x' is deleted successfully.\n", "", true},
      {"  Y  \n", 0, "Policy 'team1-x' is deleted successfully.\n", "", true},
      {"yes\n", 0, "Policy 'team1-x' is deleted successfully.\n", "", true},
      {" YES \n", 0, "Policy 'team1-x' is deleted successfully.\n", "", true},
      {"Yes", 0, "Policy 'team1-x' is deleted successfully.\n", "", true},
      {"n\n", 0, "", "", false},
      {"yess\n", 0, "", "", false},
      // An empty answer takes the default, No; a CR before the line break is a blank.
      {"\n", 0, "", "", false},
      {" \t \n", 0, "", "", false},
      {"\r\n", 0, "", "", false},
      {"Y\r\n", 0, "Policy 'team1-x' is deleted successfully.\n", "", true},
      {"\ny\n", 0, "", "", false},  // the first line is the answer
      {"", 1, "", "Error: EOF\n", false},
      {"  ", 1, "", "Error: EOF\n", false},
      {"y n\n", 1, "", "Error: expected newline\n", false},
  };
  for (const auto& c : cases) {
    service_->ClearRequests();
    service_->Script(ScriptedAnswer{200, "{}"});
    RunResult run = Run({"policy", "delete", "team1-x"}, c.input);
    EXPECT_EQ(run.status, c.status) << c.input;
    EXPECT_EQ(run.out,
              "Are you sure you want to delete the policy 'team1-x'? [y/N]: " + c.out_after_prompt);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(service_->requests().size(), c.sent ? 1u : 0u) << c.input;
  }
}

TEST_F(MutatingTest, DeclinedPromptNeedsNoContext) {
  UseContexts({});
  RunResult run = Run({"delete", "s1"}, "n\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "Are you sure you want to delete the secret 's1'? [y/N]: ");
}

TEST_F(MutatingTest, NamesThatAddressSomethingElseAreRefusedBeforeSending) {
  struct Case {
    std::vector<std::string> args;
    std::string file;
    std::string err;
  } cases[] = {
      {{"policy", "get", ""}, "", "Error: invalid policy name \"\": a name may not be empty\n"},
      {{"role", "get", ".."},
       "",
       "Error: invalid role name \"..\": a name may not be \".\" or \"..\"\n"},
      {{"get", "."}, "", "Error: invalid secret name \".\": a name may not be \".\" or \"..\"\n"},
      {{"delete", "-y", ""}, "", "Error: invalid secret name \"\": a name may not be empty\n"},
      {{"policy", "delete", ".."},
       "",
       "Error: invalid policy name \"..\": a name may not be \".\" or \"..\"\n"},
      {{"update"},
       "metadata:\n  name: ''\n",
       "Error: invalid secret name \"\": a name may not be empty\n"},
      {{"update"},
       "metadata:\n  name: ..\n",
       "Error: invalid secret name \"..\": a name may not be \".\" or \"..\"\n"},
      // Where a missing name has its own message, that message stays.
      {{"policy", "update"},
       "metadata:\n  name: ''\n",
       "Error: policy validation failed: policy name missing in metadata\n"},
      {{"role", "update"},
       "metadata:\n  name: ''\n",
       "Error: role validation failed: role name missing in metadata\n"},
  };
  for (auto c : cases) {
    if (!c.file.empty()) {
      c.args.push_back("-f");
      c.args.push_back(RequestFile("doc.yaml", c.file));
    }
    RunResult run = Run(c.args, "y\n");
    EXPECT_EQ(run.status, 1) << c.err;
    EXPECT_EQ(run.out, "") << c.err;
    EXPECT_EQ(run.err, c.err);
  }

  // The namespace of the context, for every command.
  for (const char* ns : {"", ".", ".."}) {
    auto context = DefaultContext();
    context.namespace_name = ns;
    UseContexts({context});
    std::string rule =
        *ns == '\0' ? "a name may not be empty" : "a name may not be \".\" or \"..\"";
    for (std::vector<std::string> args :
         {std::vector<std::string>{"list"},
          {"policy", "create", "-f", RequestFile("p.yaml", kPolicy)},
          {"role", "delete", "-y", "team1-x"}}) {
      RunResult run = Run(args);
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(
          run.err,
          fmt::format("Error: failed to fetch the namespace and endpoint from configs: invalid "
                      "namespace name \"{}\": {}\n",
                      ns, rule));
    }
  }
  EXPECT_TRUE(service_->requests().empty());
}

TEST_F(MutatingTest, RequestDocumentFromStandardInput) {
  RunResult created = Run({"policy", "create", "-f", "-"}, kPolicy);
  EXPECT_EQ(created.status, 0) << created.err;
  EXPECT_EQ(created.out, "Policy 'team1-db' is created successfully.\n");
  ASSERT_EQ(service_->requests().size(), 1u);
  EXPECT_EQ(service_->requests()[0].body, kPolicyBody);

  RunResult updated = Run({"update", "-f", "-"}, "metadata:\n  name: team1-api\nspec:\n  key: v\n");
  EXPECT_EQ(updated.status, 1);
  EXPECT_EQ(
      updated.err,
      "[x] failed to update secret: 404 Not Found\n    keyvaluesecrets \"team1-api\" not found\n");

  RunResult empty = Run({"policy", "create", "-f", "-"}, "");
  EXPECT_EQ(empty.status, 1);
  EXPECT_EQ(empty.err,
            "Error: failed to load the request body from the yaml file: standard input holds no "
            "document\n");

  RunResult broken = Run({"role", "update", "-f", "-"}, "metadata: [\n");
  EXPECT_EQ(broken.status, 1);
  EXPECT_TRUE(broken.err.starts_with(
      "Error: failed to load the request body from the yaml file: failed to parse "
      "YAML file standard input: yaml: line "))
      << broken.err;
  EXPECT_EQ(service_->requests().size(), 2u);

  // A file named "-" is still reachable by its path.
  RequestFile("-", kPolicy);
  service_->ClearRequests();
  service_->Script(ScriptedAnswer{201, "{}"});
  RunResult file = Run({"policy", "create", "-f", dir_.File("-")});
  EXPECT_EQ(file.status, 0) << file.err;
  EXPECT_EQ(service_->requests().size(), 1u);
}

TEST_F(MutatingTest, UnknownFieldsAreWarnedAboutAndNotSent) {
  const std::string role =
      "apiVersion: v1alpha1\n"
      "kind: SecretStoreRole\n"
      "metadata:\n"
      "  name: team1-reader\n"
      "  uid: 1234\n"
      "  resourceVersion: '7'\n"
      "  labels: {a: b}\n"
      "  nickname: reader\n"
      "spec:\n"
      "  policies: [team1-db]\n"
      "  serviceAcounts: [app]\n"
      "status: {phase: Ready}\n";
  service_->Script(ScriptedAnswer{201, "{}"});
  RunResult run = Run({"role", "create", "-f", RequestFile("role.yaml", role)});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "[!] unknown field \"metadata.nickname\" in " + dir_.File("role.yaml") +
                         " line 8 is ignored\n[!] unknown field \"spec.serviceAcounts\" in " +
                         dir_.File("role.yaml") + " line 11 is ignored\n");
  ASSERT_EQ(service_->requests().size(), 1u);
  EXPECT_EQ(
      service_->requests()[0].body,
      R"({"apiVersion":"v1alpha1","kind":"SecretStoreRole","metadata":{"name":"team1-reader"},)"
      R"("spec":{"name":"","policies":["team1-db"],"serviceAccounts":null,"namespaces":null}})");

  // Secrets: only their top level is typed; a read-back document stays quiet.
  std::string secret =
      "apiVersion: v1\nkind: KeyValueSecret\nmetadata:\n  name: team1-api\n  anything: 1\nspec: "
      "{}\n";
  for (int i = 0; i < 12; ++i) secret += fmt::format("extra{}: {}\n", i, i);
  service_->Script(ScriptedAnswer{201, "{}"});
  RunResult many = Run({"create", "-f", "-"}, secret);
  EXPECT_EQ(many.status, 0) << many.err;
  std::string want;
  for (int i = 0; i < 10; ++i) {
    want += fmt::format("[!] unknown field \"extra{}\" in standard input line {} is ignored\n", i,
                        7 + i);
  }
  want += "[!] 2 further unknown fields in standard input are ignored\n";
  EXPECT_EQ(many.err, want);
}

TEST_F(MutatingTest, OnlyTheFirstDocumentOfTheCommandsKindIsSent) {
  const std::string several =
      "metadata:\n  name: team1-api\nspec:\n  key: v\nnote: x\n---\nmetadata:\n  name: team1-b\n";
  service_->Script(ScriptedAnswer{201, "{}"});
  RunResult run = Run({"create", "-f", RequestFile("several.yaml", several)});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "Secret 'team1-api' is created successfully.\n");
  EXPECT_EQ(run.err, "[!] " + dir_.File("several.yaml") +
                         " holds more than one document; only the first is sent\n" +
                         "[!] unknown field \"note\" in " + dir_.File("several.yaml") +
                         " line 5 is ignored\n");
  ASSERT_EQ(service_->requests().size(), 1u);
  EXPECT_EQ(service_->requests()[0].body,
            R"({"metadata":{"name":"team1-api"},"spec":{"key":"v"}})");

  service_->ClearRequests();
  const std::string load_failed = "Error: failed to load the request body from the yaml file: ";
  struct Case {
    std::vector<std::string> args;
    std::string file;
    std::string err;
  } cases[] = {
      {{"create"},
       kPolicy,
       load_failed + "FILE holds a \"SecretStorePolicy\" document, not a \"KeyValueSecret\"\n"},
      {{"role", "update"},
       kPolicy,
       load_failed + "FILE holds a \"SecretStorePolicy\" document, not a \"SecretStoreRole\"\n"},
      {{"create"}, "---\n# nothing yet\n---\n", load_failed + "FILE holds no document\n"},
      // The warning is given before the refusal it explains.
      {{"policy", "create"},
       "kind: KeyValueSecret\n---\n" + std::string(kPolicy),
       "[!] FILE holds more than one document; only the first is sent\n" + load_failed +
           "FILE holds a \"KeyValueSecret\" document, not a \"SecretStorePolicy\"\n"},
  };
  for (auto c : cases) {
    const std::string path = RequestFile("doc.yaml", c.file);
    c.args.insert(c.args.end(), {"-f", path});
    RunResult refused = Run(c.args);
    EXPECT_EQ(refused.status, 1) << c.file;
    EXPECT_EQ(refused.out, "");
    for (std::size_t at; (at = c.err.find("FILE")) != std::string::npos;)
      c.err.replace(at, 4, path);
    EXPECT_EQ(refused.err, c.err);
  }
  EXPECT_TRUE(service_->requests().empty());
}

TEST_F(MutatingTest, VerboseTracesComeInOrderWithoutSecrets) {
  RunResult run = Run({"policy", "create", "-f", RequestFile("p.yaml", kPolicy), "--verbose", "9"});
  EXPECT_EQ(run.status, 0) << run.err;
  // Standard output holds the success line alone; the traces go to standard error, in order.
  EXPECT_EQ(run.out, "Policy 'team1-db' is created successfully.\n");
  std::string traces = run.err;
  auto at = [&](const std::string& text) { return traces.find(text); };
  ASSERT_NE(at("[createPolicy] file path: "), std::string::npos) << traces;
  ASSERT_NE(at("[createPolicy] endpoint: "), std::string::npos) << traces;
  ASSERT_NE(at("[createPolicy] response: "), std::string::npos) << traces;
  EXPECT_LT(at("[createPolicy] file path: "), at("[createPolicy] endpoint: "));
  EXPECT_LT(at("[createPolicy] endpoint: "), at("[LoadYAMLs] yamlFilePath: "));
  EXPECT_LT(at("[ValidatePolicy] namespace: team1"), at("[PerformRequest] method: POST"));
  EXPECT_LT(at("[PerformRequest] method: POST"), at("[createPolicy] response: "));
  // Neither the body nor any key material reaches the output.
  for (const std::string& text :
       {std::string("secret/data/team1/db"), certs_.client.key_pem.substr(40, 40)}) {
    EXPECT_EQ(run.out.find(text), std::string::npos) << text;
    EXPECT_EQ(run.err.find(text), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace e2e
