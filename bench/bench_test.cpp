// The benchmark inputs are what the plugin accepts, and the benchmark service speaks mutual TLS:
// otherwise the figures would measure an error path or a cheaper handshake.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include "bench/answers.h"
#include "bench/service.h"
#include "cmd/plugin/secret/common/documents.h"
#include "cmd/plugin/secret/common/item_names.h"
#include "cmd/plugin/secret/common/kinds.h"
#include "cmd/plugin/secret/common/reading.h"
#include "cmd/plugin/secret/common/reading_testing.h"
#include "platform/http/client.h"
#include "platform/json/answer_reader.h"
#include "platform/json/parse.h"
#include "platform/yaml/decode.h"
#include "pluginruntime/config/types/clientconfig.h"
#include "tests/common/files.h"

namespace {

using ::testing::ElementsAre;

// Passes generated lists through the plugin's own indexing, name reading and printing, so a
// generator change that the plugin would reject shows up here rather than as odd benchmark
// figures.
TEST(Answers, ListAnswerTakesEveryPrintedForm) {
  const nlohmann::json answer = bench::SecretListAnswer(3);
  auto parsed = platform::json::IndexAnswer(answer.dump());
  ASSERT_TRUE(parsed) << parsed.error().text();
  auto names = secret::ItemNamesOf(answer.dump());
  ASSERT_TRUE(names) << names.error().text();
  // The result can succeed and still hold nothing, so both levels are checked before the double
  // dereference below.
  ASSERT_TRUE(*names);
  EXPECT_THAT(**names, ElementsAre("secret-000000", "secret-000001", "secret-000002"));
  EXPECT_THAT(secret::JSONForm(*parsed), ::testing::HasSubstr("\"secret-000002\""));
  // The same list of secrets is printed under both kinds because the kind selects the YAML layout,
  // as in the wide and compact benchmarks.
  for (const secret::ObjectKind* kind : {&secret::kPolicyKind, &secret::kSecretKind}) {
    // The strings that read back as other types are quoted: the emitter's slower path is taken.
    EXPECT_THAT(secret::YAMLForm(*parsed, *kind), ::testing::HasSubstr("\"true\""));
  }
  // A certificate is a literal block that keeps its final line break.
  auto certificates = platform::json::IndexAnswer(bench::CertificateListAnswer(2).dump());
  ASSERT_TRUE(certificates) << certificates.error().text();
  // In YAML a bare | keeps one final line break, while text without one would need |-. The header
  // line alone therefore shows that the break survives.
  EXPECT_THAT(secret::YAMLForm(*certificates, secret::kSecretKind),
              ::testing::HasSubstr("tls.crt: |\n      -----BEGIN CERTIFICATE-----\n"));
  auto policies = secret::ItemNamesOf(bench::PolicyListAnswer(2).dump());
  ASSERT_TRUE(policies && *policies);
  EXPECT_THAT(**policies, ElementsAre("team1-policy-000000", "team1-policy-000001"));
}

// The service sends the directly written text; the tree is what the in-process benchmarks and the
// printers' tests read. Both must be the same answer, byte for byte.
TEST(Answers, TextIsTheTreesDump) {
  // Where two texts part, with a little of each around it: a whole answer would drown the message.
  auto difference = [](const std::string& got, const std::string& want) -> std::string {
    // Empty means equal, so the checks below compare against an empty string and print only this
    // short report on a mismatch.
    if (got == want) return "";
    std::size_t at = 0;
    while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
    // Starts 40 bytes before the mismatch, clamped because the subtraction is unsigned: a mismatch
    // at 100 shows bytes 60 to 139, one at 10 starts from 0. The start never exceeds either text's
    // size, so substr does not throw even if one text is a prefix of the other.
    const std::size_t from = at < 40 ? 0 : at - 40;
    return fmt::format("sizes {} and {}, first difference at byte {}:\n  got  ...{}\n  want ...{}",
                       got.size(), want.size(), at, got.substr(from, 80), want.substr(from, 80));
  };
  // 0 covers the empty array, 1 an item without a comma, 3 the separators, and 1000 runs past the
  // longest cycle of generated values, 97.
  for (std::size_t count : {0u, 1u, 3u, 1000u}) {
    // A namespace that needs escaping checks that it goes through the same escaping as the tree's.
    for (std::string_view namespace_name : {"size-1000", "odd \"name\"\\\n\x01"}) {
      // The debug format escapes quotes, the line break and the control character, so the odd
      // namespace stays readable in a failure message.
      SCOPED_TRACE(fmt::format("{} objects in {:?}", count, namespace_name));
      EXPECT_EQ(difference(bench::SecretListText(count, namespace_name),
                           bench::SecretListAnswer(count, namespace_name).dump()),
                "");
      // Policies carry the namespace in their names and paths as well as in the metadata, so
      // escaping is compared in more places than for secrets.
      EXPECT_EQ(difference(bench::PolicyListText(count, namespace_name),
                           bench::PolicyListAnswer(count, namespace_name).dump()),
                "");
      // Every item's certificate is made the same way: a few suffice.
      if (count <= 3) {
        EXPECT_EQ(difference(bench::CertificateListText(count, namespace_name),
                             bench::CertificateListAnswer(count, namespace_name).dump()),
                  "");
      }
    }
  }
}

// Writes the generated YAML to files and loads them with the same functions the benchmarks time.
TEST(Answers, DocumentsLoadAndValidate) {
  tests::common::TempDir dir;
  const std::string policy_path = dir.File("policy.yaml");
  ASSERT_TRUE(tests::common::WriteFile(policy_path, bench::PolicyDocumentYAML(4)));
  auto policy = secret::LoadPolicyYAML(policy_path);
  ASSERT_TRUE(policy) << policy.error().text();
  // The namespace asked about is the one PolicyDocumentYAML builds into the name and paths;
  // changing one means changing the other.
  EXPECT_TRUE(policy->document.ValidatePolicy("team1"));
  ASSERT_TRUE(policy->document.spec.paths);
  EXPECT_EQ(policy->document.spec.paths->size(), 4u);

  const std::string secret_path = dir.File("secret.yaml");
  ASSERT_TRUE(tests::common::WriteFile(secret_path, bench::SecretDocumentYAML(8)));
  auto payload = secret::LoadRequestPayload(secret_path);
  ASSERT_TRUE(payload) << payload.error().text();
  ASSERT_TRUE(payload->document.spec);
  // Eight keys cover each of the four value kinds twice, and the full count shows that no key
  // overwrote another.
  EXPECT_EQ(payload->document.spec->size(), 8u);
}

// Five contexts are known but only the first is active, and its metadata entry is read back
// through the lookup the plugin offers.
TEST(Answers, ClientConfigHasCurrentContext) {
  pluginruntime::config::ClientConfig config;
  ASSERT_TRUE(platform::yaml::ReadInto(bench::ClientConfigYAML(5), config));
  EXPECT_EQ(config.KnownContexts.size(), 5u);
  EXPECT_THAT(config.GetAllActiveContextsList(), ElementsAre("ctx-0"));
  auto context = config.GetContext("ctx-0");
  ASSERT_TRUE(context && context->ClusterOpts);
  EXPECT_EQ(pluginruntime::config::MetadataText(*context, "namespaceName"), "team-0");
}

// Starts a fresh service in its own temporary folder for each test. Get then acts as a client,
// using the certificate files found in that folder.
class ServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Sets up two policies for team1 and one list size, 3, which the tests reach as the namespaces
    // size-3 and policies-3.
    auto service = bench::Service::Start({.state_dir = dir_.path(), .policies = 2, .sizes = {3}});
    // A fatal failure in SetUp makes the test framework skip the test body, so the tests can use
    // service_ without checking it.
    ASSERT_TRUE(service) << service.error().text();
    service_ = std::move(*service);
  }

  platform::Result<platform::http::Response> Get(const std::string& path, bool with_certificate) {
    platform::http::ClientConfig config;
    // The CA is set in both cases, so the two kinds of request differ only in whether the client
    // presents a certificate of its own.
    config.tls.ca_file = dir_.File("ca.crt");
    if (with_certificate) {
      config.tls.cert_file = dir_.File("client.crt");
      config.tls.key_file = dir_.File("client.key");
    }
    auto client = platform::http::Client::New(config);
    if (!client) return platform::Fail(client.error());
    auto request = platform::http::NewRequest(
        "GET", fmt::format("https://127.0.0.1:{}{}", service_->port(), path));
    if (!request) return platform::Fail(request.error());
    return client->Do(*request);
  }

  // Declared before the service so that it is destroyed after it: the service's folder outlives
  // the service.
  tests::common::TempDir dir_;
  std::unique_ptr<bench::Service> service_;
};

TEST_F(ServiceTest, ServesTheListsOverMutualTLS) {
  struct Case {
    std::string path;
    std::size_t items;
  };
  for (const Case& c : {Case{bench::CollectionPath("team1", "secretstorepolicies"), 2},
                        Case{bench::CollectionPath("size-3", "keyvaluesecrets"), 3},
                        Case{bench::CollectionPath("policies-3", "secretstorepolicies"), 3}}) {
    auto response = Get(c.path, true);
    ASSERT_TRUE(response) << response.error().text();
    EXPECT_EQ(response->status_code, 200) << c.path;
    auto body = response->body.ReadAll(1 << 20);
    ASSERT_TRUE(body) << body.error().text();
    auto answer = platform::json::ParseAnswer(*body);
    ASSERT_TRUE(answer) << answer.error().text();
    EXPECT_EQ((*answer)["items"].size(), c.items) << c.path;
  }
  // Size 4 was not set up. The service answers with a status of 404, so the request itself
  // succeeds and the result must hold a response.
  for (const std::string& path : {bench::CollectionPath("size-4", "keyvaluesecrets"),
                                  bench::CollectionPath("policies-4", "secretstorepolicies")}) {
    auto missing = Get(path, true);
    ASSERT_TRUE(missing) << missing.error().text();
    EXPECT_EQ(missing->status_code, 404) << path;
  }
}

// The refusal surfaces as a failed result, with no response and so no status code to compare.
TEST_F(ServiceTest, RefusesAClientWithoutCertificate) {
  auto response = Get(bench::CollectionPath("team1", "secretstorepolicies"), false);
  EXPECT_FALSE(response);
}

// The run script points the plugin at these files and curl at the certificates.
TEST_F(ServiceTest, WritesConfigurationsForEachNamespace) {
  for (const char* name : {"kubeconfig", "client.crt", "client.key", "ca.crt"}) {
    EXPECT_EQ(access(dir_.File(name).c_str(), R_OK), 0) << name;
  }
  // Each file is paired with the namespace its context must name; the endpoint and kubeconfig path
  // are expected to be the same in all three.
  for (auto [file, namespace_name] :
       {std::pair{"config.yaml", "team1"}, std::pair{"config-3.yaml", "size-3"},
        std::pair{"config-policies-3.yaml", "policies-3"}}) {
    std::ifstream in(dir_.File(file));
    std::stringstream text;
    text << in.rdbuf();
    pluginruntime::config::ClientConfig config;
    ASSERT_TRUE(platform::yaml::ReadInto(text.str(), config)) << file;
    auto context = config.GetContext("bench");
    ASSERT_TRUE(context && context->ClusterOpts) << file;
    // The port is asked of the running service, not fixed here, so the file has to carry the one
    // actually in use.
    EXPECT_EQ(context->ClusterOpts->Endpoint,
              fmt::format("https://127.0.0.1:{}", service_->port()));
    EXPECT_EQ(context->ClusterOpts->Path, dir_.File("kubeconfig"));
    EXPECT_EQ(pluginruntime::config::MetadataText(*context, "namespaceName"), namespace_name);
  }
}

}  // namespace
