// create, update and delete against the test service: what was sent, what the user saw.
#include <gtest/gtest.h>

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

  // The same name again: the service refuses, the command still succeeds.
  RunResult again = Run({"policy", "create", "--file", RequestFile("p.yaml", kPolicy)});
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.out, "");
  EXPECT_EQ(again.err, "[x] failed to create policy: 409 Conflict\n");
}

TEST_F(MutatingTest, FailureStatusesAreReportedWithExitStatusZero) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {{"policy", "create", "-f", "p.yaml"}, 200, "[x] failed to create policy: 200 OK\n"},
      {{"policy", "delete", "x", "--yes"}, 404, "[x] failed to delete policy: 404 Not Found\n"},
      {{"role", "delete", "-y", "x"}, 204, "[x] failed to delete role: 204 No Content\n"},
      {{"update", "-f", "s.yaml"}, 201, "[x] failed to update secret: 201 Created\n"},
  };
  RequestFile("p.yaml", kPolicy);
  RequestFile("s.yaml", "metadata:\n  name: team1-api\nspec:\n  key: value\n");
  for (auto c : cases) {
    for (auto& arg : c.args)
      if (arg.ends_with(".yaml")) arg = dir_.File(arg);
    service_->Script(ScriptedAnswer{c.status, "{}"});
    RunResult run = Run(c.args);
    EXPECT_EQ(run.status, 0) << c.err;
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
       "metadata:\n  name: db\nspec:\n  paths:\n    - path: secret/data/team1/x\n      capabilities: [read]\n",
       "Error: policy validation failed: policy name validation failed: name must be prefixed with namespace "
       "'team1'\n"},
      {{"policy", "create"},
       "metadata:\n  name: team1-x\nspec:\n  paths:\n    - path: secret/data/team1/x\n      capabilities: [READ]\n",
       "Error: policy validation failed: invalid capability \"READ\" in spec.paths[0]; only 'read', 'list', "
       "'deny' are allowed\n"},
      {{"role", "update"}, "metadata:\n  name: '   '\n", "Error: role validation failed: role name missing in metadata\n"},
      {{"update"}, "metadata:\n  name: 42\n", "Error: secret name not found in metadata or invalid type\n"},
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
      EXPECT_TRUE(run.err.starts_with("Error: failed to load the request body from the yaml file: failed to parse "
                                      "YAML file "))
          << run.err;
    }
  }
  RunResult missing = Run({"create", "-f", dir_.File("missing.yaml")});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "Error: failed to load the request body from the yaml file: failed to read YAML file " +
                             dir_.File("missing.yaml") + ": No such file or directory\n");
  EXPECT_TRUE(service_->requests().empty());
}

TEST_F(MutatingTest, SecretCreateSendsDocumentWithoutTestingTheName) {
  RunResult run = Run({"create", "-f", RequestFile("s.yaml", "metadata:\n  name: 42\nspec:\n  when: 2024-01-01\n")});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "[x] failed to create secret: 422 Unprocessable Entity\n");
  ASSERT_EQ(service_->requests().size(), 1u);
  EXPECT_EQ(service_->requests()[0].body, R"({"metadata":{"name":42},"spec":{"when":"2024-01-01T00:00:00Z"}})");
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
      {"yes\n", 0, "", "", false},
      {"n\n", 0, "", "", false},
      {"\n", 1, "", "Error: unexpected newline\n", false},
      {"", 1, "", "Error: EOF\n", false},
      {"y n\n", 1, "", "Error: expected newline\n", false},
  };
  for (const auto& c : cases) {
    service_->ClearRequests();
    service_->Script(ScriptedAnswer{200, "{}"});
    RunResult run = Run({"policy", "delete", "team1-x"}, c.input);
    EXPECT_EQ(run.status, c.status) << c.input;
    EXPECT_EQ(run.out, "Are you sure you want to delete the policy 'team1-x'? [y/N]: " + c.out_after_prompt);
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

TEST_F(MutatingTest, VerboseTracesComeInOrderWithoutSecrets) {
  RunResult run = Run({"policy", "create", "-f", RequestFile("p.yaml", kPolicy), "--verbose", "9"});
  EXPECT_EQ(run.status, 0) << run.err;
  std::string out = run.out;
  auto at = [&](const std::string& text) { return out.find(text); };
  ASSERT_NE(at("[createPolicy] file path: "), std::string::npos) << out;
  ASSERT_NE(at("[createPolicy] endpoint: "), std::string::npos) << out;
  ASSERT_NE(at("Policy 'team1-db' is created successfully."), std::string::npos) << out;
  ASSERT_NE(at("[createPolicy] response: "), std::string::npos) << out;
  EXPECT_LT(at("[createPolicy] file path: "), at("[createPolicy] endpoint: "));
  EXPECT_LT(at("[createPolicy] endpoint: "), at("[LoadYAMLs] yamlFilePath: "));
  EXPECT_LT(at("[ValidatePolicy] namespace: team1"), at("[PerformRequest] method: POST"));
  EXPECT_LT(at("Policy 'team1-db' is created successfully."), at("[createPolicy] response: "));
  // Neither the body nor any key material reaches the output.
  for (const std::string& text : {std::string("secret/data/team1/db"), certs_.client.key_pem.substr(40, 40)}) {
    EXPECT_EQ(run.out.find(text), std::string::npos) << text;
    EXPECT_EQ(run.err.find(text), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace e2e
