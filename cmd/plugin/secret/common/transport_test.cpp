/*
 * These tests run the transport functions against a secret store service started in the process,
 * from URL building to whole requests with their logs. The fixture shares one temporary directory,
 * one set of certificates and one service among its tests, and before each test it removes the
 * client configuration, captures the log and writes two kubeconfigs, one with a client certificate
 * and one with a token. A test then writes a client configuration, usually reads endpoint and
 * namespace back through GetNamespaceAndEndpoint, joins them with ResourceURL and sends the result
 * with PerformRequest. What the service recorded and what reached the log are compared with the
 * expected text.
 */
#include "cmd/plugin/secret/common/transport.h"

#include <cstdlib>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cmd/plugin/secret/common/kinds.h"
#include "platform/sys/files.h"
#include "pluginruntime/config/clientconfig_lock.h"
#include "pluginruntime/log/log.h"
#include "tests/common/files.h"
#include "tests/common/scoped_env.h"
#include "tests/support/certs.h"
#include "tests/support/configs.h"
#include "tests/support/service.h"

namespace secret {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using tests::support::ContextOptions;
namespace log = pluginruntime::log;

// The same text is the token the service expects, the token in token.kubeconfig and the text that
// must not turn up in a trace, so the three cannot drift apart.
constexpr char kToken[] = "transport-test-token";

TEST(ResourceURL, BuildsOneSegmentPerNamespaceAndName) {
  EXPECT_EQ(NamespacedAPIPath(), "apis/secretstore.qel.io/v1alpha1/namespaces");
  struct Case {
    std::string endpoint;
    std::string namespace_name;
    std::optional<std::string> name;
    std::string url;
  };
  const std::vector<Case> cases = {
      {"https://h:1", "ns", std::nullopt,
       "https://h:1/apis/secretstore.qel.io/v1alpha1/namespaces/ns/secretstorepolicies"},
      {"https://h:1/", "ns", std::nullopt,
       "https://h:1//apis/secretstore.qel.io/v1alpha1/namespaces/ns/secretstorepolicies"},
      {"https://h/prefix", "", std::nullopt,
       "https://h/prefix/apis/secretstore.qel.io/v1alpha1/namespaces//secretstorepolicies"},
      {"https://h", "ns", "My-name_1.x",
       "https://h/apis/secretstore.qel.io/v1alpha1/namespaces/ns/secretstorepolicies/My-name_1.x"},
      {"https://h", "a/b", "x/y?z#w%v ~",
       "https://h/apis/secretstore.qel.io/v1alpha1/namespaces/a%2Fb/secretstorepolicies/"
       "x%2Fy%3Fz%23w%25v%20%7E"},
      {"https://h", "ns", "",
       "https://h/apis/secretstore.qel.io/v1alpha1/namespaces/ns/secretstorepolicies/"},
      {"https://h", "ns", "\xc3\xa9",
       "https://h/apis/secretstore.qel.io/v1alpha1/namespaces/ns/secretstorepolicies/%C3%A9"},
  };
  for (const Case& c : cases) {
    std::optional<std::string_view> name;
    // The view points into the case's own string, which outlives the call because the table does;
    // an absent name stays nullopt and asks for the collection URL.
    if (c.name) name = *c.name;
    EXPECT_EQ(ResourceURL(c.endpoint, c.namespace_name, kPolicyResource, name), c.url);
  }
}

// Certificates and service are made once for the suite, while environment, log and configuration
// are set anew for each test. Anything a test leaves in the shared directory or the service's
// request list is therefore still there for the next one, unless SetUp clears it.
class TransportTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The directory comes first because the certificates are generated into it, and the service is
    // then started with their files.
    dir_ = new tests::common::TempDir();
    auto certs = tests::support::GenerateCertificates(dir_->path());
    ASSERT_TRUE(certs) << certs.error().text();
    certs_ = new tests::support::Certificates(std::move(*certs));
    tests::support::ServiceOptions options;
    options.cert_file = certs_->server.cert_file;
    options.key_file = certs_->server.key_file;
    // The service is given both a client CA and a bearer token, so that each of the two
    // kubeconfigs written in SetUp can authenticate in its own way.
    options.client_ca_file = certs_->ca.cert_file;
    options.bearer_token = kToken;
    auto service = tests::support::SecretStoreService::Start(options);
    ASSERT_TRUE(service) << service.error().text();
    // Ownership passes to the static pointer here; TearDownTestSuite deletes it.
    service_ = service->release();
  }
  static void TearDownTestSuite() {
    // Deleted in the reverse order of creation, so the service is gone before the directory that
    // holds its certificate files.
    delete service_;
    delete certs_;
    delete dir_;
  }

  void SetUp() override {
    // HOME and QEL_CONFIG both lead into the temporary directory, which keeps the configuration of
    // whoever runs the tests out of the results.
    home_.emplace("HOME", dir_->path());
    config_.emplace("QEL_CONFIG", dir_->File("config.yaml"));
    // The directory is shared by the suite, so a config.yaml written by the previous test would
    // otherwise still be in force.
    unlink(dir_->File("config.yaml").c_str());
    pluginruntime::config::ResetQelConfigLockForTesting();
    log::ResetDefaultsForTesting();
    // The callbacks capture this fixture, so TearDown has to reset the log defaults before out_
    // and err_ are destroyed.
    log::DefaultWriter().SetStdout([this](std::string_view s) { out_ += s; });
    log::DefaultWriter().SetStderr([this](std::string_view s) { err_ += s; });
    // The tests compare trace lines as well as failures, and the traces need this high verbosity.
    log::SetVerbosity(9);
    service_->ClearRequests();

    tests::support::KubeconfigOptions cert_user;
    cert_user.server = service_->url();
    // This kubeconfig carries the CA as inline PEM and the token one below names a CA file, so
    // both ways of giving it are used.
    cert_user.ca_pem = certs_->ca.cert_pem;
    cert_user.client_cert_pem = certs_->client.cert_pem;
    cert_user.client_key_pem = certs_->client.key_pem;
    ASSERT_TRUE(tests::support::WriteKubeconfig(dir_->File("cert.kubeconfig"), cert_user));
    tests::support::KubeconfigOptions token_user;
    token_user.server = service_->url();
    token_user.ca_file = certs_->ca.cert_file;
    token_user.token = kToken;
    ASSERT_TRUE(tests::support::WriteKubeconfig(dir_->File("token.kubeconfig"), token_user));
  }

  void TearDown() override {
    // The optionals allow the environment to be restored at a chosen moment, here before the log
    // and the configuration lock are reset.
    home_.reset();
    config_.reset();
    log::ResetDefaultsForTesting();
    pluginruntime::config::ResetQelConfigLockForTesting();
  }

  void Configure(const std::vector<ContextOptions>& contexts) {
    ASSERT_TRUE(tests::support::WriteClientConfig(dir_->File("config.yaml"), contexts));
  }
  void ConfigureText(std::string_view text) {
    ASSERT_TRUE(tests::common::WriteFile(dir_->File("config.yaml"), text));
  }

  // One context "ctx" reaching the service with the given kubeconfig.
  ContextOptions Context(const std::string& kubeconfig, std::string namespace_name = "ns1") {
    // The context's name is fixed, so calls and expected messages can say "ctx". The endpoint is
    // the live service, and tests that need another one overwrite the field afterwards.
    ContextOptions context;
    context.name = "ctx";
    context.endpoint = service_->url();
    context.kubeconfig_path = dir_->File(kubeconfig);
    context.namespace_name = std::move(namespace_name);
    return context;
  }

  static inline tests::common::TempDir* dir_ = nullptr;
  static inline tests::support::Certificates* certs_ = nullptr;
  static inline tests::support::SecretStoreService* service_ = nullptr;
  std::string out_;
  std::string err_;
  std::optional<tests::common::ScopedEnv> home_;
  std::optional<tests::common::ScopedEnv> config_;
};

TEST_F(TransportTest, GetNamespaceAndEndpointReportsWhatIsMissing) {
  const std::string no_list =
      "failed to get the list of current context. Current context may not be set";
  struct Case {
    std::string name;
    std::string config;  // empty: no file at all
    std::string error;
  };
  // The cases follow the order of the checks: current context, cluster options, endpoint,
  // namespace. The "no endpoint" context has no namespace either, and the endpoint is what gets
  // reported. A namespace must be a YAML string, so an unquoted 5 counts as missing. The last case
  // selects its context under a key other than kubernetes and still gets as far as the namespace
  // check.
  const std::vector<Case> cases = {
      {"no file", "", no_list},
      {"no current context", "contexts:\n- name: ctx\n", no_list},
      {"current context undefined",
       "contexts:\n- name: other\ncurrentContext:\n  kubernetes: ctx\n", no_list},
      {"unreadable file", "contexts: [", no_list},
      {"no cluster options",
       "contexts:\n- name: ctx\n  contextType: kubernetes\ncurrentContext: {kubernetes: ctx}\n",
       "failed to get cluster opts from context in client config"},
      {"no endpoint",
       "contexts:\n- name: ctx\n  clusterOpts: {path: /x}\ncurrentContext: {kubernetes: ctx}\n",
       "no endpoint found in clusterOpts for context ctx"},
      {"no namespace",
       "contexts:\n- name: ctx\n  clusterOpts: {endpoint: https://h}\ncurrentContext: {kubernetes: "
       "ctx}\n",
       "failed to fetch namespace for context ctx"},
      {"numeric namespace",
       "contexts:\n- name: ctx\n  clusterOpts: {endpoint: https://h}\n  additionalMetadata: "
       "{namespaceName: 5}\n"
       "currentContext: {kubernetes: ctx}\n",
       "failed to fetch namespace for context ctx"},
      {"null namespace",
       "contexts:\n- name: ctx\n  clusterOpts: {endpoint: https://h}\n  additionalMetadata: "
       "{namespaceName: null}\n"
       "currentContext: {velmora: ctx}\n",
       "failed to fetch namespace for context ctx"},
  };
  for (const Case& c : cases) {
    // Removing the file first makes the "no file" case real, because an empty config text writes
    // nothing.
    unlink(dir_->File("config.yaml").c_str());
    if (!c.config.empty()) ConfigureText(c.config);
    err_.clear();
    auto result = GetNamespaceAndEndpoint();
    ASSERT_FALSE(result) << c.name;
    // Returned as a new error: the cause, if any, is only logged.
    EXPECT_EQ(result.error().text(), c.error) << c.name;
    EXPECT_THAT(err_, HasSubstr("[x] " + c.error)) << c.name;
    // The parse failure must not be lost altogether: the returned text stays general, while the
    // log line has the cause appended.
    if (c.name == "unreadable file") {
      EXPECT_THAT(err_,
                  HasSubstr("[x] " + no_list + ": failed to construct struct from config data: "));
    }
  }
}

TEST_F(TransportTest, GetNamespaceAndEndpointReturnsTheContextsSettings) {
  // An empty namespace is a valid result and comes back as "", unlike the missing, numeric and
  // null ones of the previous test.
  Configure({Context("cert.kubeconfig", "")});
  auto result = GetNamespaceAndEndpoint();
  ASSERT_TRUE(result) << result.error().text();
  EXPECT_EQ(result->endpoint, service_->url());
  EXPECT_EQ(result->namespace_name, "");
  EXPECT_EQ(result->context_name, "ctx");
  // Comparing the whole of err_ also proves that a successful call logs this one line and nothing
  // else.
  EXPECT_EQ(err_, "[GetNamespaceAndEndpoint] endpoint: " + service_->url() +
                      ", namespace: , currentContextName: ctx\n");

  // The endpoint loses its trailing "/", and the quoted '5' is accepted as a namespace where the
  // bare number was refused.
  ConfigureText(
      "contexts:\n- name: ctx\n  clusterOpts: {endpoint: https://h/}\n"
      "  additionalMetadata: {namespaceName: '5'}\ncurrentContext: {kubernetes: ctx}\n");
  result = GetNamespaceAndEndpoint();
  ASSERT_TRUE(result) << result.error().text();
  EXPECT_EQ(result->endpoint, "https://h");
  EXPECT_EQ(result->namespace_name, "5");
}

// Each kubeconfig goes through create, fetch, delete and fetch again. The object is called "a/b"
// on purpose: unescaped, its name would make two path segments, and the service must see "/a%2Fb"
// instead.
TEST_F(TransportTest, RequestsReachTheServiceWithTheKubeconfigsCredentials) {
  for (std::string kubeconfig : {"cert.kubeconfig", "token.kubeconfig"}) {
    Configure({Context(kubeconfig)});
    auto where = GetNamespaceAndEndpoint();
    ASSERT_TRUE(where) << where.error().text();
    std::string collection = ResourceURL(where->endpoint, where->namespace_name, kPolicyResource);
    std::string document = R"({"metadata":{"name":"a/b"}})";
    auto created = PerformRequest("POST", collection, document, where->context_name);
    ASSERT_TRUE(created) << kubeconfig << ": " << created.error().text();
    EXPECT_EQ(created->status, "201 Created") << kubeconfig;

    auto item = ResourceURL(where->endpoint, where->namespace_name, kPolicyResource,
                            std::string_view("a/b"));
    auto fetched = PerformRequest("GET", item, "", where->context_name);
    ASSERT_TRUE(fetched) << fetched.error().text();
    EXPECT_EQ(fetched->status_code, 200);
    // The fetched body must equal the posted document byte for byte; the read is limited to 1 <<
    // 20 bytes, and the caller closes the body.
    EXPECT_EQ(fetched->body.ReadAll(1 << 20).value(), document);
    fetched->body.Close();

    auto deleted = PerformRequest("DELETE", item, "", where->context_name);
    ASSERT_TRUE(deleted) << deleted.error().text();
    EXPECT_EQ(deleted->status_code, 200);
    // A failure status is an answer, not an error.
    auto missing = PerformRequest("GET", item, "", where->context_name);
    ASSERT_TRUE(missing) << missing.error().text();
    EXPECT_EQ(missing->status, "404 Not Found");
  }
  auto requests = service_->requests();
  // Two kubeconfigs with four requests each make eight. Indexes 0 to 3 belong to the certificate
  // and 4 to 7 to the token, which the Authorization checks at the end rely on.
  ASSERT_EQ(requests.size(), 8u);
  const std::string base = "/apis/secretstore.qel.io/v1alpha1/namespaces/ns1/secretstorepolicies";
  for (const auto& request : requests) {
    // Asserted rather than expected, since the next line dereferences the pointer.
    ASSERT_NE(request.Header("Content-Type"), nullptr) << request.method;
    EXPECT_EQ(*request.Header("Content-Type"), "application/json") << request.method;
    if (request.method == "POST") {
      EXPECT_EQ(request.path, base);
      EXPECT_EQ(request.body, R"({"metadata":{"name":"a/b"}})");
    } else {
      EXPECT_EQ(request.path, base + "/a%2Fb");
      EXPECT_EQ(request.body, "");
      // A request without a body must not announce one, not even with a length of zero.
      EXPECT_EQ(request.Header("Content-Length"), nullptr) << request.method;
    }
  }
  EXPECT_EQ(requests[0].Header("Authorization"), nullptr);  // the certificate was enough
  EXPECT_EQ(*requests[4].Header("Authorization"), std::string("Bearer ") + kToken);
}

// This is the counterpart of the ResourceURL test: GetNamespaceAndEndpoint takes off the trailing
// slashes, all three of "///" included, and keeps a path prefix such as "/proxy/prefix". The
// joined path then has a single "/" before "apis". An empty namespace still leaves "namespaces//",
// which is a segment of its own and not a doubled join.
TEST_F(TransportTest, TheEndpointIsJoinedWithoutADoubledSlash) {
  struct Case {
    std::string endpoint_suffix;
    std::string namespace_name;
    std::string path;
  };
  const std::vector<Case> cases = {
      {"/", "ns1", "/apis/secretstore.qel.io/v1alpha1/namespaces/ns1/secretstorepolicies"},
      {"///", "ns1", "/apis/secretstore.qel.io/v1alpha1/namespaces/ns1/secretstorepolicies"},
      {"/proxy/prefix/", "ns1",
       "/proxy/prefix/apis/secretstore.qel.io/v1alpha1/namespaces/ns1/secretstorepolicies"},
      {"", "", "/apis/secretstore.qel.io/v1alpha1/namespaces//secretstorepolicies"},
      {"/proxy/prefix", "team a",
       "/proxy/prefix/apis/secretstore.qel.io/v1alpha1/namespaces/team%20a/secretstorepolicies"},
  };
  for (const Case& c : cases) {
    ContextOptions context = Context("token.kubeconfig", c.namespace_name);
    context.endpoint = service_->url() + c.endpoint_suffix;
    Configure({context});
    auto where = GetNamespaceAndEndpoint();
    ASSERT_TRUE(where) << where.error().text();
    // With the list emptied in each round, the single recorded request is the one just sent.
    service_->ClearRequests();
    auto response =
        PerformRequest("GET", ResourceURL(where->endpoint, where->namespace_name, kPolicyResource),
                       "", where->context_name);
    ASSERT_TRUE(response) << response.error().text();
    EXPECT_EQ(response->status_code, 200) << c.path;
    ASSERT_EQ(service_->requests().size(), 1u);
    EXPECT_EQ(service_->requests()[0].path, c.path);
  }
}

TEST_F(TransportTest, TracesShowNoCredentials) {
  // The console, the log file and the audit file all see the trace; none may carry a credential
  // or the request body.
  const std::string log_file = dir_->File("logs/trace.log");
  // Both files are set before the loop, so they receive the output of both kubeconfigs, while err_
  // is cleared at the start of each round.
  const std::string audit_file = dir_->File("logs/audit.log");
  log::DefaultWriter().SetFile(log_file);
  log::DefaultWriter().SetAuditLog(audit_file);
  for (const char* kubeconfig : {"token.kubeconfig", "cert.kubeconfig"}) {
    err_.clear();
    Configure({Context(kubeconfig)});
    std::string url = ResourceURL(service_->url(), "ns1", kSecretResource);
    // Doubled braces are literal braces to fmt, so only the name is filled in. It differs per
    // kubeconfig, which gives the two POSTs separate objects.
    std::string body = fmt::format(
        R"({{"metadata":{{"name":"{}"}},"spec":{{"password":"hunter2"}}}})", kubeconfig);
    auto response = PerformRequest("POST", url, body, "ctx");
    ASSERT_TRUE(response) << kubeconfig << ": " << response.error().text();
    EXPECT_EQ(response->status_code, 201);
    EXPECT_THAT(err_, HasSubstr("[PerformRequest] method: POST, currentContextName: ctx\n"));
    EXPECT_THAT(err_, HasSubstr("[getClient] currentContextName: ctx\n"));
    EXPECT_THAT(
        err_,
        HasSubstr(
            "[PerformRequest] response: http::Response{Status:\"201 Created\", StatusCode:201, "
            "Proto:\"HTTP/1.1\", Header:{"));
  }
  // A failing request leaves its level-4 error entries in the audit file as well.
  ASSERT_FALSE(PerformRequest("POST", ResourceURL(service_->url(), "ns1", kSecretResource),
                              R"({"spec":{"password":"hunter2"}})", "nosuch"));
  auto logged = platform::sys::ReadFile(log_file, 1 << 20);
  auto audited = platform::sys::ReadFile(audit_file, 1 << 20);
  ASSERT_TRUE(logged && audited);
  // The files must be shown to hold the trace and the failure first; the absence checks below
  // would pass on empty files too.
  EXPECT_THAT(*logged, HasSubstr("[PerformRequest] method: POST"));
  EXPECT_THAT(*audited, HasSubstr("nosuch"));
  // Takes the first 40 characters after the PEM header line, so key material is noticed even if it
  // were logged without its "PRIVATE KEY" header.
  const std::string key_line =
      certs_->client.key_pem.substr(certs_->client.key_pem.find('\n') + 1, 40);
  for (const std::string& seen : {out_ + err_, *logged, *audited}) {
    EXPECT_THAT(seen, Not(HasSubstr(kToken)));
    EXPECT_THAT(seen, Not(HasSubstr("hunter2")));
    EXPECT_THAT(seen, Not(HasSubstr("PRIVATE KEY")));
    EXPECT_THAT(seen, Not(HasSubstr(key_line)));
  }
}

TEST_F(TransportTest, FailuresBeforeAnAnswerAreErrors) {
  std::string closed_url;
  {
    // The service lives only until the end of this block. Its URL is kept, and with it a port on
    // which nothing listens any more.
    auto other = tests::support::SecretStoreService::Start(
        {std::string(tests::support::kDefaultServiceGroup), certs_->server.cert_file,
         certs_->server.key_file, "", ""});
    ASSERT_TRUE(other);
    closed_url = (*other)->url();
  }
  ContextOptions missing_kubeconfig = Context("absent.kubeconfig");
  struct Case {
    std::string name;
    ContextOptions context;
    std::string method;
    std::string url;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"bad method", Context("token.kubeconfig"), "GE T", service_->url(),
       "failed to create GE T request: invalid method \"GE T\""},
      {"bad URL", Context("token.kubeconfig"), "GET", "no-scheme/x",
       "failed to create GET request: parse \"no-scheme/x\": "},
      {"no kubeconfig", missing_kubeconfig, "GET", service_->url(),
       "failed to get client: failed to get REST config: cannot read kubeconfig \"" +
           dir_->File("absent.kubeconfig") + "\": No such file or directory"},
      {"nobody listening", Context("token.kubeconfig"), "DELETE", closed_url + "/x",
       "failed to execute DELETE request: DELETE \"" + closed_url +
           "/x\": Failed to connect to 127.0.0.1 port " +
           closed_url.substr(closed_url.rfind(':') + 1) +
           ": Couldn't connect to server\n    nothing accepts connections at " +
           closed_url.substr(closed_url.find("//") + 2) +
           "; check the endpoint of context \"ctx\""},
  };
  for (const Case& c : cases) {
    Configure({c.context});
    err_.clear();
    auto response = PerformRequest(c.method, c.url, "", "ctx");
    ASSERT_FALSE(response) << c.name;
    EXPECT_TRUE(response.error().text().starts_with(c.error)) << c.name << ":\n"
                                                              << response.error().text();
    // The log is checked up to the first colon of the expected text, for example "[x] failed to
    // get client: ".
    EXPECT_THAT(err_, HasSubstr("[x] " + c.error.substr(0, c.error.find(':')) + ": ")) << c.name;
  }
  // A context that lost its cluster options after the endpoint was read.
  ConfigureText("contexts:\n- name: ctx\ncurrentContext: {kubernetes: ctx}\n");
  // getClient looks the context up by itself, so it has to tell a context without cluster options
  // from one that does not exist; "gone" is looked up in the same file.
  auto client = getClient("ctx");
  ASSERT_FALSE(client);
  EXPECT_EQ(client.error().text(), "context ctx has no cluster options in client config");
  client = getClient("gone");
  ASSERT_FALSE(client);
  EXPECT_EQ(client.error().text(),
            "unable to fetch context from client config: context gone not found");
}

}  // namespace
}  // namespace secret
