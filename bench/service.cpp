#include "bench/service.h"

#include <map>

#include <fmt/format.h>

#include "bench/answers.h"
#include "tests/support/certs.h"
#include "tests/support/configs.h"
#include "tests/support/https_server.h"
#include "tests/support/store.h"

namespace bench {

namespace {

using tests::support::ContextOptions;

constexpr const char* kPolicyNamespace = "team1";

std::string SecretNamespace(std::size_t size) { return fmt::format("size-{}", size); }
std::string PolicyNamespace(std::size_t size) { return fmt::format("policies-{}", size); }
constexpr const char* kCertificateNamespace = "certificates";

}  // namespace

std::string CollectionPath(const std::string& namespace_name, const std::string& resource) {
  return fmt::format("/apis/{}/v1alpha1/namespaces/{}/{}", tests::support::kDefaultServiceGroup,
                     namespace_name, resource);
}

struct Service::State {
  tests::support::Certificates certs;
  // Request path to the answer's body; fixed before serving starts, so reading needs no lock.
  std::map<std::string, std::shared_ptr<const std::string>> answers;
  // Every other request: empty at start, so a get or delete finds nothing and a create works.
  tests::support::Store store;
  // Last, so that it stops before the rest goes.
  std::unique_ptr<tests::support::HTTPSServer> server;

  void Handle(const httplib::Request& request, httplib::Response& response);
};

void Service::State::Handle(const httplib::Request& request, httplib::Response& response) {
  auto found = request.method == "GET" ? answers.find(request.path) : answers.end();
  if (found == answers.end()) {
    tests::support::StoreAnswer answer = store.Handle(request.method, request.target, request.body);
    // A list that was not generated is missing rather than empty: a run against a size nobody
    // asked for fails instead of timing an empty answer.
    if (request.method == "GET" && answer.status == 200) {
      auto route =
          tests::support::ParseStoreRoute(request.target, tests::support::kDefaultServiceGroup);
      if (route && !route->name) answer = tests::support::NoRouteAnswer();
    }
    tests::support::SendAnswer(response, std::move(answer));
    return;
  }
  // Streamed from the shared text: an answer of a million objects is not copied for every
  // request. The whole rest goes in one call; TLS cuts it into records anyway. Pieces of 1 to
  // 64 MiB measured the same, and so did a server that sends the prepared answer with one write
  // (bench/minimal_server.py): both ends are busy with TLS for the whole download.
  std::shared_ptr<const std::string> body = found->second;
  response.set_content_provider(
      body->size(), "application/json",
      [body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
        return sink.write(body->data() + offset, length);
      });
}

platform::Result<std::unique_ptr<Service>> Service::Start(const ServiceSetup& setup) {
  std::unique_ptr<Service> service(new Service());
  service->state_ = std::make_unique<State>();
  State& state = *service->state_;

  auto certs = tests::support::GenerateCertificates(setup.state_dir);
  if (!certs) return platform::Wrap("cannot generate certificates", certs.error());
  state.certs = std::move(*certs);

  state.answers[CollectionPath(kPolicyNamespace, "secretstorepolicies")] =
      std::make_shared<const std::string>(PolicyListText(setup.policies, kPolicyNamespace));
  for (std::size_t size : setup.sizes) {
    const std::string secrets = SecretNamespace(size);
    state.answers[CollectionPath(secrets, "keyvaluesecrets")] =
        std::make_shared<const std::string>(SecretListText(size, secrets));
    const std::string policies = PolicyNamespace(size);
    state.answers[CollectionPath(policies, "secretstorepolicies")] =
        std::make_shared<const std::string>(PolicyListText(size, policies));
  }
  if (setup.certificates > 0) {
    state.answers[CollectionPath(kCertificateNamespace, "keyvaluesecrets")] =
        std::make_shared<const std::string>(
            CertificateListText(setup.certificates, kCertificateNamespace));
  }

  const tests::support::Certificates& c = state.certs;
  tests::support::HTTPSServerOptions https;
  https.cert_file = c.server.cert_file;
  https.key_file = c.server.key_file;
  // Mutual TLS: a client without a certificate from our authority fails the handshake.
  https.client_ca_file = c.ca.cert_file;
  https.require_client_certificate = true;
  auto server = tests::support::HTTPSServer::Start(
      std::move(https), [&state](const httplib::Request& request, httplib::Response& response) {
        state.Handle(request, response);
      });
  if (!server) return platform::Wrap("cannot start the benchmark service", server.error());
  state.server = std::move(*server);

  const std::string url = state.server->url();
  const std::string kubeconfig = setup.state_dir + "/kubeconfig";
  tests::support::KubeconfigOptions kube;
  kube.server = url;
  kube.ca_pem = c.ca.cert_pem;
  kube.client_cert_pem = c.client.cert_pem;
  kube.client_key_pem = c.client.key_pem;
  if (auto written = tests::support::WriteKubeconfig(kubeconfig, kube); !written)
    return platform::Fail(written.error());

  auto write_config = [&](const std::string& file, const std::string& namespace_name) {
    ContextOptions context;
    context.name = "bench";
    context.endpoint = url;
    context.kubeconfig_path = kubeconfig;
    context.namespace_name = namespace_name;
    return tests::support::WriteClientConfig(setup.state_dir + "/" + file, {context});
  };
  if (auto written = write_config("config.yaml", kPolicyNamespace); !written)
    return platform::Fail(written.error());
  if (setup.certificates > 0) {
    if (auto written = write_config("config-certificates.yaml", kCertificateNamespace); !written)
      return platform::Fail(written.error());
  }
  for (std::size_t size : setup.sizes) {
    auto written = write_config(fmt::format("config-{}.yaml", size), SecretNamespace(size));
    if (!written) return platform::Fail(written.error());
    written = write_config(fmt::format("config-policies-{}.yaml", size), PolicyNamespace(size));
    if (!written) return platform::Fail(written.error());
  }
  return service;
}

Service::~Service() = default;

int Service::port() const { return state_->server->port(); }

}  // namespace bench
