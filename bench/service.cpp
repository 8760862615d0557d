#include "bench/service.h"

#include <httplib.h>
#include <openssl/ssl.h>

#include <chrono>
#include <map>
#include <thread>

#include <fmt/format.h>

#include "bench/answers.h"
#include "tests/support/certs.h"
#include "tests/support/configs.h"
#include "tests/support/service.h"

namespace bench {

namespace {

using tests::support::ContextOptions;

constexpr const char* kPolicyNamespace = "team1";

std::string NotFoundBody() {
  return nlohmann::json({{"kind", "Status"},
                         {"apiVersion", "v1"},
                         {"status", "Failure"},
                         {"reason", "NotFound"},
                         {"code", 404}})
      .dump();
}

}  // namespace

std::string CollectionPath(const std::string& namespace_name, const std::string& resource) {
  return fmt::format("/apis/{}/v1alpha1/namespaces/{}/{}", tests::support::kDefaultServiceGroup, namespace_name,
                     resource);
}

struct Service::State {
  tests::support::Certificates certs;
  // Request path to the answer's body; fixed before serving starts, so reading needs no lock.
  std::map<std::string, std::shared_ptr<const std::string>> answers;
  std::unique_ptr<httplib::SSLServer> server;
  std::thread thread;
  int port = 0;

  void Handle(const httplib::Request& request, httplib::Response& response) const;
};

void Service::State::Handle(const httplib::Request& request, httplib::Response& response) const {
  auto found = answers.find(request.path);
  if (found == answers.end()) {
    response.status = 404;
    response.set_content(NotFoundBody(), "application/json");
    return;
  }
  // Streamed from the shared text: a 100,000-object answer is not copied for every request.
  std::shared_ptr<const std::string> body = found->second;
  response.set_content_provider(body->size(), "application/json",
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
      std::make_shared<const std::string>(PolicyListAnswer(setup.policies).dump());
  for (std::size_t size : setup.sizes) {
    state.answers[CollectionPath(fmt::format("size-{}", size), "keyvaluesecrets")] =
        std::make_shared<const std::string>(SecretListAnswer(size).dump());
  }

  const tests::support::Certificates& c = state.certs;
  state.server = std::make_unique<httplib::SSLServer>([&c](SSL_CTX& context) {
    if (SSL_CTX_use_certificate_chain_file(&context, c.server.cert_file.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(&context, c.server.key_file.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_check_private_key(&context) != 1 ||
        SSL_CTX_load_verify_locations(&context, c.ca.cert_file.c_str(), nullptr) != 1) {
      return false;
    }
    SSL_CTX_set_min_proto_version(&context, TLS1_2_VERSION);
    SSL_CTX_set_client_CA_list(&context, SSL_load_client_CA_file(c.ca.cert_file.c_str()));
    // Mutual TLS: a client without a certificate from our authority fails the handshake.
    SSL_CTX_set_verify(&context, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
    return true;
  });
  if (!state.server->is_valid()) return platform::Fail("cannot set up the benchmark service's TLS context");
  // As API servers do: with Nagle's algorithm the body waits for the client's delayed ACK of the
  // header (40 ms), which would swamp every one-request figure.
  state.server->set_tcp_nodelay(true);
  state.server->Get(".*", [&state](const httplib::Request& request, httplib::Response& response) {
    state.Handle(request, response);
  });
  state.port = state.server->bind_to_any_port("127.0.0.1");
  if (state.port <= 0) return platform::Fail("cannot bind the benchmark service to 127.0.0.1");
  state.thread = std::thread([&state] { state.server->listen_after_bind(); });
  for (int i = 0; i < 5000 && !state.server->is_running(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  const std::string url = fmt::format("https://127.0.0.1:{}", state.port);
  const std::string kubeconfig = setup.state_dir + "/kubeconfig";
  tests::support::KubeconfigOptions kube;
  kube.server = url;
  kube.ca_pem = c.ca.cert_pem;
  kube.client_cert_pem = c.client.cert_pem;
  kube.client_key_pem = c.client.key_pem;
  if (auto written = tests::support::WriteKubeconfig(kubeconfig, kube); !written) return platform::Fail(written.error());

  auto write_config = [&](const std::string& file, const std::string& namespace_name) {
    ContextOptions context;
    context.name = "bench";
    context.endpoint = url;
    context.kubeconfig_path = kubeconfig;
    context.namespace_name = namespace_name;
    return tests::support::WriteClientConfig(setup.state_dir + "/" + file, {context});
  };
  if (auto written = write_config("config.yaml", kPolicyNamespace); !written) return platform::Fail(written.error());
  for (std::size_t size : setup.sizes) {
    auto written = write_config(fmt::format("config-{}.yaml", size), fmt::format("size-{}", size));
    if (!written) return platform::Fail(written.error());
  }
  return service;
}

Service::~Service() {
  if (!state_) return;
  if (state_->server) state_->server->stop();
  if (state_->thread.joinable()) state_->thread.join();
}

int Service::port() const { return state_->port; }

}  // namespace bench
