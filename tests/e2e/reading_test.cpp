// get and list against the test service: formats, failure statuses, odd answers.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "tests/e2e/plugin_fixture.h"

namespace e2e {
namespace {

using ReadingTest = PluginTest;
using tests::support::ScriptedAnswer;

// Path stands before capabilities here, and ordered_json keeps that order. Both expected outputs
// below have capabilities first, so they also pin that get prints keys in alphabetical order.
constexpr const char* kStoredPolicy =
    R"({"apiVersion":"secretstore.qel.io/v1alpha1","kind":"SecretStorePolicy",)"
    R"("metadata":{"name":"team1-db","namespace":"team1"},)"
    R"("spec":{"paths":[{"path":"secret/data/team1/db","capabilities":["read","list"]}]}})";

// Policies are printed with four blanks per level and indented list dashes. Secrets use two blanks
// and dashes level with their key, as the expected texts further down show.
constexpr const char* kWidePolicy =
    "apiVersion: secretstore.qel.io/v1alpha1\n"
    "kind: SecretStorePolicy\n"
    "metadata:\n"
    "    name: team1-db\n"
    "    namespace: team1\n"
    "spec:\n"
    "    paths:\n"
    "        - capabilities:\n"
    "            - read\n"
    "            - list\n"
    "          path: secret/data/team1/db\n";

class ReadingWithPolicy : public PluginTest {
 protected:
  // The base SetUp has to run first, because it starts the service that Put stores into.
  void SetUp() override {
    PluginTest::SetUp();
    service_->Put(kNamespace, "secretstorepolicies", nlohmann::ordered_json::parse(kStoredPolicy));
  }
};

constexpr const char* kJSONPolicy =
    "{\n  \"apiVersion\": \"secretstore.qel.io/v1alpha1\",\n  \"kind\": \"SecretStorePolicy\",\n"
    "  \"metadata\": {\n    \"name\": \"team1-db\",\n    \"namespace\": \"team1\"\n  },\n"
    "  \"spec\": {\n    \"paths\": [\n      {\n        \"capabilities\": [\n          \"read\",\n"
    "          \"list\"\n        ],\n        \"path\": \"secret/data/team1/db\"\n      }\n    ]\n  "
    "}\n}\n";

// The common end of the messages for an unknown format. get uses it as it is, while list puts
// "table, " before it.
const std::string kGetForms = "json, yaml, name, jsonpath=TEMPLATE or jsonpath-file=PATH\n";

// Format names are matched without regard to case, and an empty value means the default. The table
// form belongs to list alone, so get refuses it like an unknown word.
TEST_F(ReadingWithPolicy, GetPrintsYamlUnlessJsonIsAskedFor) {
  struct Case {
    std::vector<std::string> flags;
    // An empty out marks a case that must fail: the loop derives exit status 1 from it and expects
    // that no request was sent.
    std::string out, err;
  } cases[] = {
      {{}, kWidePolicy, ""},
      {{"-o", "yaml"}, kWidePolicy, ""},
      {{"-o", "YAML"}, kWidePolicy, ""},
      {{"-o", ""}, kWidePolicy, ""},
      {{"-o", "json"}, kJSONPolicy, ""},
      {{"--output=JSON"}, kJSONPolicy, ""},
      // A form get does not print is refused before anything is sent.
      {{"--output=xml"}, "", "Error: unknown output format \"xml\"; get prints " + kGetForms},
      {{"-o", "table"}, "", "Error: unknown output format \"table\"; get prints " + kGetForms},
      {{"-o", "jsonpath"}, "", "Error: template format specified but no template given\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"policy", "get", "team1-db"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    // The service keeps its record across the runs of this loop, so a refusal shows as an
    // unchanged count, not as an empty record.
    const std::size_t sent = service_->requests().size();
    RunResult run = Run(args);
    EXPECT_EQ(run.status, c.out.empty() ? 1 : 0) << run.err;
    EXPECT_EQ(run.out, c.out) << args.back();
    EXPECT_EQ(run.err, c.err);
    if (c.out.empty()) {
      EXPECT_EQ(service_->requests().size(), sent) << args.back();
    }
  }
  // The last three cases send nothing, so the last recorded request is that of the "--output=JSON"
  // run.
  auto requests = service_->requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.back().method, "GET");
  EXPECT_EQ(requests.back().path, PolicyPath("team1-db"));
  EXPECT_EQ(requests.back().body, "");
  // The request carries a Content-Type header even though its body is empty.
  ASSERT_NE(requests.back().Header("Content-Type"), nullptr);
}

TEST_F(ReadingWithPolicy, ListPrintsNamesOrTheWholeAnswer) {
  // Stored after team1-db but expected before it. The list command keeps the order of the answer,
  // as the b and a case of OddAnswersPrintFaithfullyOrFail shows, so the sorting is done by the
  // test service.
  service_->Put(kNamespace, "secretstorepolicies",
                nlohmann::ordered_json::parse(R"({"metadata":{"name":"team1-a"},"spec":{}})"));
  RunResult table = Run({"policy", "list"});
  EXPECT_EQ(table.status, 0) << table.err;
  EXPECT_EQ(table.out, "NAME\nteam1-a\nteam1-db\n");
  EXPECT_EQ(table.err, "");
  for (const char* format : {"table", "Table"}) {
    RunResult run = Run({"policy", "list", "-o", format});
    EXPECT_EQ(run.out, table.out) << format;
    EXPECT_EQ(run.err, "") << format;
  }
  // For list an empty format means the table, where for get it means YAML.
  RunResult empty = Run({"policy", "list", "-o", ""});
  EXPECT_EQ(empty.out, table.out);
  EXPECT_EQ(empty.err, "");
  struct Unsupported {
    std::vector<std::string> flags;
    std::string format;
  } unsupported[] = {
      {{"-o", "xml"}, "xml"}, {{"-o="}, "="},  // a lone "=" is the value itself
  };
  for (const auto& c : unsupported) {
    std::vector<std::string> args{"policy", "list"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    RunResult run = Run(args);
    EXPECT_EQ(run.status, 1) << c.format;
    EXPECT_EQ(run.out, "") << c.format;
    // For "xml" this expects: unknown output format "xml"; list prints table, json, yaml and so
    // on. The line break comes from kGetForms.
    EXPECT_EQ(run.err, fmt::format("Error: unknown output format \"{}\"; list prints table, {}",
                                   c.format, kGetForms));
  }
  RunResult yaml = Run({"policy", "list", "-o", "yaml"});
  // The start is enough to show the envelope and that the item is printed as stored: team1-a has
  // no apiVersion or kind, and its first key is metadata.
  EXPECT_TRUE(
      yaml.out.starts_with("apiVersion: v1\nitems:\n    - metadata:\n        name: team1-a\n"))
      << yaml.out;
  RunResult json = Run({"policy", "list", "-o", "JSON"});
  EXPECT_TRUE(json.out.starts_with("{\n  \"apiVersion\": \"v1\",\n  \"items\": [\n")) << json.out;
  EXPECT_EQ(json.err, "");
}

// The table tells an empty list from a missing one: an empty items array prints the header alone,
// while items that are absent or null, or an answer of null, print the header and an empty line. A
// null object is "null" in JSON and "{}" in YAML. Items keep the order of the answer.
TEST_F(ReadingTest, OddAnswersPrintFaithfullyOrFail) {
  struct Case {
    std::vector<std::string> args;
    std::string answer;
    int status;
    std::string out;
    // Left empty in a failing case, it means that only the start of the message is compared, as
    // the rest is the parser's own wording. In a case with status 0 the error output is not
    // compared.
    std::string err;
  } cases[] = {
      {{"policy", "list"}, R"({"items":[]})", 0, "NAME\n", ""},
      {{"policy", "list"}, R"({"kind":"List"})", 0, "NAME\n\n", ""},
      {{"role", "list"}, R"({"items":null})", 0, "NAME\n\n", ""},
      {{"list"}, "null", 0, "NAME\n\n", ""},
      {{"get", "s", "-o", "json"}, "null", 0, "null\n", ""},
      {{"get", "s"}, "null", 0, "{}\n", ""},
      {{"role", "list"},
       R"({"items":[{"metadata":{"name":"b"}},{"metadata":{"name":"a"}}]})",
       0,
       "NAME\nb\na\n",
       ""},
      {{"get", "s", "-o", "json"},
       R"({"count":1000000,"t":"a&b"})",
       0,
       "{\n  \"count\": 1000000,\n  \"t\": \"a\\u0026b\"\n}\n",
       ""},
      {{"get", "s"}, R"({"count":1000000,"t":"a&b"})", 0, "count: 1e+06\nt: a&b\n", ""},
      {{"get", "s", "-o", "json"},
       R"({"ids":[-12345678901234567890123,9007199254740992]})",
       0,
       "{\n  \"ids\": [\n    -12345678901234567890123,\n    9007199254740992\n  ]\n}\n",
       ""},
      {{"get", "s"},
       R"({"ids":[-12345678901234567890123,9007199254740992]})",
       0,
       "ids:\n- -12345678901234567890123\n- 9.007199254740992e+15\n",
       ""},
      {{"policy", "get", "p"},
       "[1]",
       1,
       "",
       "Error: failed to parse response body: expected an object or null at the top level, found "
       "array\n"},
      {{"policy", "get", "p"}, "not json", 1, "", ""},
      {{"role", "list"},
       R"({"items":[{"metadata":{"name":"a"}},{"metadata":{}}]})",
       1,
       "",
       "Error: failed to list roles: item 1 of the answer has no text metadata.name\n"},
  };
  for (const auto& c : cases) {
    // The scripted answer takes the place of what the store would say, so objects that were never
    // stored can be asked for. It is set anew before each run, for the one request that run sends.
    service_->Script(ScriptedAnswer{200, c.answer});
    RunResult run = Run(c.args);
    EXPECT_EQ(run.status, c.status) << c.answer;
    EXPECT_EQ(run.out, c.out) << c.answer;
    if (!c.err.empty()) {
      EXPECT_EQ(run.err, c.err);
    } else if (c.status != 0) {
      EXPECT_TRUE(run.err.starts_with("Error: failed to parse response body: ")) << run.err;
    }
  }
}

// For get and list a status other than 200 is a failure, even 201 and 204. The message has the
// status line first, then the service's reason indented by four blanks; an empty object as body
// adds no second line.
TEST_F(ReadingTest, FailureStatusesAreErrorsWithTheServiceReason) {
  // The code in the body is 404 whatever the HTTP status is. The 401 and 403 cases therefore also
  // show that the printed status comes from the response itself and not from its body.
  auto status = [](const std::string& message) {
    return nlohmann::json(
               {{"kind", "Status"}, {"status", "Failure"}, {"message", message}, {"code", 404}})
        .dump();
  };
  // The reason is printed with control characters escaped: a carriage return becomes \r, the
  // escape character \x1b and the bell \a, so text from the service cannot steer the terminal. A
  // body of 102400 opening braces is no valid JSON and leaves just the status line.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string body;
    std::string err;
  } cases[] = {
      {{"policy", "get", "nope"}, 404, "{}", "Error: failed to get policy: 404 Not Found\n"},
      {{"list"}, 500, "{}", "Error: failed to list secret: 500 Internal Server Error\n"},
      {{"role", "list"}, 201, "{}", "Error: failed to list roles: 201 Created\n"},
      {{"get", "x"}, 204, "", "Error: failed to get secret: 204 No Content\n"},
      {{"policy", "get", "nope"},
       404,
       status("secretstorepolicies \"nope\" not found"),
       "Error: failed to get policy: 404 Not Found\n    secretstorepolicies \"nope\" not found\n"},
      {{"role", "list"},
       403,
       status("roles are forbidden\r\n\x1b]0;owned\x07"),
       "Error: failed to list roles: 403 Forbidden\n    roles are "
       "forbidden\\r\\n\\x1b]0;owned\\a\n"},
      // A 401 names the kubeconfig user whose credentials were refused.
      {{"list"},
       401,
       status("Unauthorized"),
       "Error: failed to list secret: 401 Unauthorized\n    Unauthorized\n    the service did not "
       "accept the credentials of user \"test-user\" of the kubeconfig " +
           kubeconfig_ + "\n"},
      {{"get", "x"},
       500,
       std::string(100 * 1024, '{'),
       "Error: failed to get secret: 500 Internal Server Error\n"},
  };
  for (const auto& c : cases) {
    service_->Script(ScriptedAnswer{c.status, c.body});
    RunResult run = Run(c.args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    // Compared whole, so a body echoed after the expected text would fail the test too.
    EXPECT_EQ(run.err, c.err);
  }
}

// An integer a double would change (a counter, a 64-bit identifier) is shown as stored, and a
// document saved from get goes back through update without changing it.
TEST_F(ReadingTest, LargeIntegersSurviveGetAndUpdate) {
  // edge is 2^53, which a double holds exactly, and id is one more, which a double would round
  // back to edge. max and min are the ends of the unsigned and signed 64-bit ranges.
  const auto stored = nlohmann::ordered_json::parse(
      R"({"metadata":{"name":"team1-ids"},)"
      R"("spec":{"edge":9007199254740992,"id":9007199254740993,"max":18446744073709551615,"min":-9223372036854775808}})");
  // Only edge takes the exponent form. min is a power of two as well, yet it is expected with all
  // its digits, like id and max.
  const std::string yaml =
      "metadata:\n  name: team1-ids\n"
      "spec:\n  edge: 9.007199254740992e+15\n  id: 9007199254740993\n  max: 18446744073709551615\n"
      "  min: -9223372036854775808\n";
  const std::string json =
      "{\n  \"metadata\": {\n    \"name\": \"team1-ids\"\n  },\n"
      "  \"spec\": {\n    \"edge\": 9007199254740992,\n    \"id\": 9007199254740993,\n"
      "    \"max\": 18446744073709551615,\n    \"min\": -9223372036854775808\n  }\n}\n";
  // Each round stores the document afresh, so that the JSON round does not start from what the
  // YAML round wrote back. JSON text can go into ids.yaml because YAML reads it too.
  for (const auto& [format, shown] : {std::pair{"yaml", yaml}, std::pair{"json", json}}) {
    service_->Put(kNamespace, "keyvaluesecrets", stored);
    RunResult got = Run({"get", "team1-ids", "-o", format});
    EXPECT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(got.out, shown);
    RunResult updated = Run({"update", "-f", RequestFile("ids.yaml", got.out)});
    EXPECT_EQ(updated.status, 0) << updated.err;
    auto now = service_->Get(kNamespace, "keyvaluesecrets", "team1-ids");
    ASSERT_TRUE(now.has_value());
    // Compares text, not values: an integer that came back as a floating-point number could still
    // compare equal as JSON, but it would be dumped differently.
    EXPECT_EQ(now->at("spec").dump(), stored.at("spec").dump()) << format;
  }
}

// The slash at the end of the endpoint must not be doubled in the path. The blank in the namespace
// becomes %20 and the slash in the name %2F, so that "a/b" stays one path segment.
TEST_F(ReadingTest, ContextSettingsShapeTheUrl) {
  auto context = DefaultContext();
  context.endpoint = service_->url() + "/";
  context.namespace_name = "team 1";
  UseContexts({context});
  service_->Script(ScriptedAnswer{200, "{}"});
  EXPECT_EQ(Run({"get", "a/b"}).status, 0);
  auto requests = service_->requests();
  // Guards the index below and pins that get needs a single request.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path,
            "/apis/secretstore.qel.io/v1alpha1/namespaces/team%201/keyvaluesecrets/a%2Fb");
}

// The client certificate is the usual one; only the authority that the plugin checks the server
// against is exchanged. The context names the kubeconfig by path, so rewriting that file is
// enough.
TEST_F(ReadingTest, WrongAuthorityIsATransportError) {
  tests::support::KubeconfigOptions kube;
  kube.server = service_->url();
  kube.ca_pem = certs_.other_ca.cert_pem;
  kube.client_cert_pem = certs_.client.cert_pem;
  kube.client_key_pem = certs_.client.key_pem;
  ASSERT_TRUE(tests::support::WriteKubeconfig(kubeconfig_, kube));
  RunResult run = Run({"policy", "list"});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(
      run.err.starts_with("Error: failed to list policies: failed to execute GET request: "))
      << run.err;
  // The TLS handshake fails before a request can be sent, so the service has nothing to record.
  EXPECT_TRUE(service_->requests().empty());
}

}  // namespace
}  // namespace e2e
