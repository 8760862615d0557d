// The static executable in a root that holds nothing but itself, a static shell and a hosts file
// (scripts/bare-run): host names resolve from that hosts file alone, and with no authority on the
// machine a kubeconfig that names none is refused before anything is sent.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/plugin_fixture.h"

namespace e2e {
namespace {

using tests::support::KubeconfigOptions;

class BareRootTest : public PluginTest {
 protected:
  void SetUp() override {
    if (!BareRootPlugin())
      GTEST_SKIP() << "needs the bare root of scripts/bare-run (SECRET_E2E_PLUGIN)";
    PluginTest::SetUp();
  }

  // The service's address with the host name in place of 127.0.0.1.
  std::string NamedURL() const {
    std::string url = service_->url();
    const std::string ip = "127.0.0.1";
    return url.replace(url.find(ip), ip.size(), tests::support::kServerHostName);
  }

  void UseKubeconfig(const KubeconfigOptions& kube) {
    ASSERT_TRUE(tests::support::WriteKubeconfig(kubeconfig_, kube));
    auto context = DefaultContext();
    context.endpoint = kube.server;
    UseContexts({context});
  }
};

TEST_F(BareRootTest, ReachesTheServiceByAHostNameOnlyTheHostsFileKnows) {
  KubeconfigOptions kube;
  kube.server = NamedURL();
  kube.ca_pem = certs_.ca.cert_pem;
  kube.client_cert_pem = certs_.client.cert_pem;
  kube.client_key_pem = certs_.client.key_pem;
  UseKubeconfig(kube);
  RunResult run = Run({"policy", "list"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "NAME\n");
  EXPECT_EQ(service_->requests().size(), 1u);
}

TEST_F(BareRootTest, NoAuthorityAnywhereIsRefusedBeforeConnecting) {
  KubeconfigOptions kube;
  kube.server = NamedURL();
  kube.client_cert_pem = certs_.client.cert_pem;
  kube.client_key_pem = certs_.client.key_pem;
  UseKubeconfig(kube);
  RunResult run = Run({"policy", "list"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("no certificate authority to check the server against: the kubeconfig "
                         "names none and none "
                         "was found in /etc/ssl/certs/ca-certificates.crt, "),
            std::string::npos)
      << run.err;
  EXPECT_TRUE(service_->requests().empty());
}

}  // namespace
}  // namespace e2e
