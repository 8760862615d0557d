/*
 * Checks the advice given after failed requests and after answers that are not JSON, each with a
 * table of cases compared by exact text. The request cases build errors with libcurl codes and
 * vary the route and the proxy variables, so no network is needed. Cases that expect nullopt
 * matter as much as the others, since they fix where the advice must stay silent.
 */
#include "cmd/plugin/secret/common/next_step.h"

#include <gtest/gtest.h>

#include "tests/common/scoped_env.h"

namespace secret {
namespace {

using tests::common::ScopedEnv;

// The transfer's failure codes the advice reads (libcurl's: they do not change between versions).
constexpr int kCouldNotConnect = 7;
// This code concerns resolving the proxy's name, not the server's, so the advice expected for it
// names the proxy.
constexpr int kProxyNotResolved = 5;
// Used by two cases below with different error texts, since the code alone does not tell a server
// without TLS from a failed certificate check.
constexpr int kTLSHandshakeFailed = 35;
constexpr int kEmptyReply = 52;
constexpr int kOtherFailure = 28;

TEST(NextStep, AfterARequestWithoutAnswer) {
  // The proxy variables are cleared in both spellings, so that the settings of the machine running
  // the test cannot change the expected advice.
  ScopedEnv https_upper("HTTPS_PROXY", std::nullopt), https_lower("https_proxy", std::nullopt);
  ScopedEnv http_upper("HTTP_PROXY", std::nullopt), http_lower("http_proxy", std::nullopt);
  ScopedEnv no_upper("NO_PROXY", std::nullopt), no_lower("no_proxy", std::nullopt);
  const RequestRoute direct{.url = "https://store.example.test:6443/apis/x",
                            .context_name = "C",
                            .kubeconfig_path = "/k/config",
                            .cluster_name = "K",
                            .proxy_url = ""};
  RequestRoute configured = direct;
  // The URL carries credentials and no port. The expected address, proxy.example.test:1080, shows
  // that the credentials are dropped and the default SOCKS port is filled in.
  configured.proxy_url = "socks5://user:pw@proxy.example.test";
  RequestRoute plain = direct;
  // No port is given here either, so the expected message shows the default port 80.
  plain.url = "http://store.example.test/apis/x";
  struct Case {
    std::string name;
    std::optional<std::string> https_proxy;  // HTTPS_PROXY, or https_proxy when it starts with ~
    std::string no_proxy;
    // A reference, so the routes above must outlive the table; they are locals of the same test
    // and do.
    const RequestRoute& route;
    platform::Error failure;
    std::optional<std::string> step;
  };
  // The proxy cases build on each other: a proxy from HTTPS_PROXY, one from https_proxy, one set
  // aside because NO_PROXY covers the host's domain, and one where the cluster's proxy-url wins
  // although HTTPS_PROXY is set too.
  const Case cases[] = {
      {"refused", std::nullopt, "", direct, platform::Error("x", kCouldNotConnect),
       R"(nothing accepts connections at store.example.test:6443; check the endpoint of context "C")"},
      {"the proxy of the environment", "http://user:pw@127.0.0.1:3999", "", direct,
       platform::Error("x", kCouldNotConnect),
       "cannot reach the proxy 127.0.0.1:3999 named by HTTPS_PROXY"},
      {"named in lower case", "~127.0.0.1:3999", "", direct,
       platform::Error("x", kProxyNotResolved),
       "cannot reach the proxy 127.0.0.1:3999 named by https_proxy"},
      {"exempt from the proxy", "127.0.0.1:3999", "example.test", direct,
       platform::Error("x", kCouldNotConnect),
       R"(nothing accepts connections at store.example.test:6443; check the endpoint of context "C")"},
      {"the kubeconfig's proxy", "127.0.0.1:3999", "", configured,
       platform::Error("x", kCouldNotConnect),
       R"(cannot reach the proxy proxy.example.test:1080 named by proxy-url of cluster "K" in /k/config)"},
      {"not TLS", std::nullopt, "", direct,
       platform::Error("x: error:0A00010B:SSL routines::wrong version number", kTLSHandshakeFailed),
       "the server at store.example.test:6443 does not speak TLS; if it is meant to be plain "
       "HTTP, write http://"},
      {"another handshake failure", std::nullopt, "", direct,
       platform::Error("x: certificate verify failed", kTLSHandshakeFailed), std::nullopt},
      {"no answer to plain HTTP", std::nullopt, "", plain, platform::Error("x", kEmptyReply),
       "the server at store.example.test:80 gave no HTTP answer; if it speaks HTTPS, write "
       "https://"},
      {"no answer to HTTPS", std::nullopt, "", direct, platform::Error("x", kEmptyReply),
       std::nullopt},
      {"a time limit", std::nullopt, "", direct, platform::Error("x", kOtherFailure), std::nullopt},
  };
  for (const Case& c : cases) {
    // The tilde is a marker of this table only and is cut off before the value is set.
    const bool lower = c.https_proxy && c.https_proxy->starts_with('~');
#ifdef _WIN32
    if (lower) continue;  // variable names ignore case there: both spellings are one variable
#endif
    // Both spellings are set for each case, one of them to nothing, so a value from the case
    // before cannot leak into this one.
    https_upper.Set(lower ? std::nullopt : c.https_proxy);
    https_lower.Set(lower ? std::optional<std::string>(c.https_proxy->substr(1)) : std::nullopt);
    no_upper.Set(c.no_proxy);
    EXPECT_EQ(UnansweredNextStep(c.failure, c.route), c.step) << c.name;
  }
}

// Covers the trimming of parameters, the lowering of case and the "+json" suffix.
TEST(NextStep, AfterAnAnswerThatIsNotJSON) {
  struct Case {
    std::optional<std::string> content_type;
    std::optional<std::string> step;
  };
  const Case cases[] = {
      {"text/html; charset=utf-8",
       "the answer is text/html, not JSON; is the endpoint the secret store's API server?"},
      {"Text/Plain",
       "the answer is text/plain, not JSON; is the endpoint the secret store's API "
       "server?"},
      {"application/json", std::nullopt},
      {"application/json; charset=utf-8", std::nullopt},
      {"application/merge-patch+json", std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    platform::http::Response response;
    // With no content type the response keeps an empty header list, which must give no advice.
    if (c.content_type) response.headers.push_back({"Content-Type", *c.content_type});
    EXPECT_EQ(AnswerTypeNextStep(response), c.step) << c.content_type.value_or("(none)");
  }
}

}  // namespace
}  // namespace secret
