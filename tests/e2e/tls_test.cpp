// Transport security failures: each is a clear error with exit status 1, and none falls back to
// an unverified connection (the service never sees a request).
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "tests/e2e/plugin_fixture.h"
#include "tests/support/raw_tls_server.h"

namespace e2e {
namespace {

using tests::support::KeyPair;
using tests::support::KubeconfigOptions;
using tests::support::ServiceOptions;

constexpr std::string_view kTransportFailure =
    "Error: failed to list policies: failed to execute GET request: ";

class TLSTest : public PluginTest {
 protected:
  // Restarts the service with this server certificate.
  void ServeWith(const KeyPair& server) {
    ServiceOptions options = DefaultServiceOptions();
    options.cert_file = server.cert_file;
    options.key_file = server.key_file;
    RestartService(options);
    if (HasFatalFailure()) return;
    UseContexts({DefaultContext()});
  }

  KubeconfigOptions Trusting() const {
    KubeconfigOptions options;
    options.server = service_->url();
    options.ca_pem = certs_.ca.cert_pem;
    options.client_cert_pem = certs_.client.cert_pem;
    options.client_key_pem = certs_.client.key_pem;
    return options;
  }

  // Runs `policy list` with the kubeconfig; expects the transport failure and no request.
  void ExpectRefused(const KubeconfigOptions& kubeconfig, std::string_view reason,
                     std::string_view case_name) {
    ASSERT_TRUE(tests::support::WriteKubeconfig(kubeconfig_, kubeconfig));
    RunResult run = Run({"policy", "list"});
    EXPECT_EQ(run.status, 1) << case_name;
    EXPECT_EQ(run.out, "") << case_name;
    EXPECT_TRUE(run.err.starts_with(kTransportFailure)) << case_name << ": " << run.err;
    EXPECT_NE(run.err.find(reason), std::string::npos) << case_name << ": " << run.err;
    EXPECT_TRUE(run.err.ends_with("\n") && run.err.find('\n') == run.err.size() - 1)
        << case_name << ": " << run.err;
    EXPECT_TRUE(service_->requests().empty()) << case_name << ": the service was reached";
  }
};

TEST_F(TLSTest, TrustedServerAndClientCertificateWork) {
  ASSERT_TRUE(tests::support::WriteKubeconfig(kubeconfig_, Trusting()));
  RunResult run = Run({"policy", "list"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "NAME\n");
}

TEST_F(TLSTest, UnverifiableServersAreRefused) {
  KubeconfigOptions wrong_ca = Trusting();
  wrong_ca.ca_pem = certs_.other_ca.cert_pem;
  ExpectRefused(wrong_ca, "certificate", "wrong authority");

  KubeconfigOptions wrong_name = Trusting();
  wrong_name.tls_server_name = "secrets.elsewhere.example";
  ExpectRefused(wrong_name, "secrets.elsewhere.example", "wrong server name");

  // The certificate names 127.0.0.1: another address is not good enough.
  KubeconfigOptions wrong_address = Trusting();
  wrong_address.tls_server_name = "127.0.0.2";
  ExpectRefused(wrong_address, "127.0.0.2", "wrong IP address");

  // No authority at all: the system's authorities do not know the test one either.
  KubeconfigOptions no_ca = Trusting();
  no_ca.ca_pem.clear();
  ExpectRefused(no_ca, "certificate", "no authority");
}

TEST_F(TLSTest, ExpiredServerCertificateIsRefused) {
  ServeWith(certs_.expired_server);
  ExpectRefused(Trusting(), "expired", "expired server certificate");
}

TEST_F(TLSTest, ClientCertificateFromAnotherAuthorityIsRefused) {
  KubeconfigOptions other_client = Trusting();
  other_client.client_cert_pem = certs_.other_client.cert_pem;
  other_client.client_key_pem = certs_.other_client.key_pem;
  ExpectRefused(other_client, "", "client certificate from another authority");
}

// A server that speaks nothing newer than TLS 1.1 is refused in the handshake: neither the token
// nor a request reaches it, also when verification is off.
TEST_F(TLSTest, OutdatedProtocolIsRefusedBeforeAnyCredential) {
  tests::support::RawTLSServerOptions options;
  options.cert_file = certs_.server.cert_file;
  options.key_file = certs_.server.key_file;
  options.max_version = 0x0302;  // TLS 1.1
  options.misbehaviour = tests::support::Misbehaviour::Verbatim;
  options.answer =
      "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
      "12\r\n\r\n{\"items\":[]}";
  auto server = tests::support::RawTLSServer::Start(options);
  ASSERT_TRUE(server) << server.error().text();
  tests::support::ContextOptions context = DefaultContext();
  context.endpoint = (*server)->url();
  UseContexts({context});

  KubeconfigOptions verified = Trusting();
  verified.server = (*server)->url();
  verified.token = kToken;
  KubeconfigOptions unverified = verified;
  unverified.ca_pem.clear();
  unverified.insecure = true;
  for (const auto& [name, kubeconfig] :
       {std::pair{"verified", verified}, std::pair{"unverified", unverified}}) {
    ASSERT_TRUE(tests::support::WriteKubeconfig(kubeconfig_, kubeconfig));
    RunResult run = Run({"policy", "list"});
    EXPECT_EQ(run.status, 1) << name;
    EXPECT_EQ(run.out, "") << name;
    EXPECT_EQ(run.err, std::string(kTransportFailure) + "GET \"" + (*server)->url() +
                           "/apis/secretstore.qel.io/v1alpha1/namespaces/team1/"
                           "secretstorepolicies\": the server does "
                           "not offer TLS 1.2 or newer (TLS alert \"protocol version\")\n")
        << name;
  }
  EXPECT_EQ((*server)->requests(), 0);
  EXPECT_GT((*server)->connections(), 0);
}

}  // namespace
}  // namespace e2e
