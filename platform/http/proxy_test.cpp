/*
 * Runs ProxyFromEnvironment over a table of requests and settings. Each case builds its
 * ProxyEnvironment by hand, so the variables of the process running the test have no effect. One
 * loop turns every outcome, be it a proxy, a direct connection or a refusal, into a string and
 * compares it with the wanted one.
 */
#include "platform/http/proxy.h"

#include <gtest/gtest.h>

namespace platform::http {
namespace {

TEST(ProxyFromEnvironmentTest, FollowsTheEnvironmentLikeKubernetesClients) {
  // An empty want stands for a direct connection, and one that begins with "error: " for a refusal
  // with that message.
  struct Case {
    std::string name;
    std::string scheme, host, port;
    ProxyEnvironment environment;
    std::string want;
  };
  // Filled by position: https_proxy, http_proxy, no_proxy, cgi. The two variable names are left at
  // their defaults, and a field added ahead of them would shift these values. The proxies differ
  // in host and port, so a result shows which setting it came from.
  const ProxyEnvironment both{"https://secure.proxy.test:3129", "http://plain.proxy.test:3128", "",
                              false};
  // Changes only NO_PROXY in a copy of both. Since both proxies stay set and the hosts used with
  // it are not loopback, an empty result in those cases can come only from the exemption.
  auto exempt = [&](std::string no_proxy) {
    ProxyEnvironment environment = both;
    environment.no_proxy = std::move(no_proxy);
    return environment;
  };
  const std::vector<Case> cases = {
      {"https uses HTTPS_PROXY", "https", "api.cluster.test", "443", both,
       "https://secure.proxy.test:3129"},
      {"http uses HTTP_PROXY", "http", "api.cluster.test", "80", both,
       "http://plain.proxy.test:3128"},
      {"https never falls back to HTTP_PROXY",
       "https",
       "api.cluster.test",
       "443",
       {"", "http://plain:3128", "", false},
       ""},
      {"an address without scheme is http",
       "https",
       "api.cluster.test",
       "443",
       {"proxy.test:3128", "", "", false},
       "http://proxy.test:3128"},
      {"socks5 is kept",
       "https",
       "api.cluster.test",
       "443",
       {"socks5://proxy.test:1080", "", "", false},
       "socks5://proxy.test:1080"},
      {"socks5h is kept",
       "https",
       "api.cluster.test",
       "443",
       {"SOCKS5H://proxy.test:1080", "", "", false},
       "SOCKS5H://proxy.test:1080"},
      {"another scheme is refused, not rewritten",
       "https",
       "api.cluster.test",
       "443",
       {"ftp://user:pw@proxy.test", "", "", false},
       "error: unsupported proxy scheme \"ftp\" in HTTPS_PROXY; it must be http, https, socks5 or "
       "socks5h"},
      {"the variable is named as set",
       "http",
       "api.cluster.test",
       "80",
       {"", "gopher://proxy.test", "", false, "HTTPS_PROXY", "http_proxy"},
       "error: unsupported proxy scheme \"gopher\" in http_proxy; it must be http, https, socks5 "
       "or socks5h"},
      {"an exempted host never reads the proxy",
       "https",
       "api.cluster.test",
       "443",
       {"ftp://proxy.test", "", "*", false},
       ""},
      {"CGI ignores HTTP_PROXY",
       "http",
       "api.cluster.test",
       "80",
       {"", "http://plain:3128", "", true},
       ""},
      {"localhost is direct", "https", "localhost", "443", both, ""},
      {"127.0.0.0/8 is direct", "https", "127.1.2.3", "443", both, ""},
      {"::1 is direct", "https", "::1", "443", both, ""},
      {"mapped loopback is direct", "https", "::ffff:127.0.0.1", "443", both, ""},
      {"other addresses go through", "https", "10.1.2.3", "6443", both,
       "https://secure.proxy.test:3129"},
      {"* exempts everything", "https", "api.cluster.test", "443", exempt("*"), ""},
      {"domain and its subdomains", "https", "api.cluster.test", "443",
       exempt("other.test, cluster.test"), ""},
      {"the domain itself", "https", "cluster.test", "443", exempt("cluster.test"), ""},
      {"leading dot: subdomains only", "https", "cluster.test", "443", exempt(".cluster.test"),
       "https://secure.proxy.test:3129"},
      {"*. prefix: subdomains only", "https", "a.cluster.test", "443", exempt("*.cluster.test"),
       ""},
      {"no partial label match", "https", "notcluster.test", "443", exempt("cluster.test"),
       "https://secure.proxy.test:3129"},
      {"case does not matter", "https", "API.Cluster.Test", "443", exempt("CLUSTER.test"), ""},
      {"domain with the right port", "https", "api.cluster.test", "6443",
       exempt("cluster.test:6443"), ""},
      {"domain with another port", "https", "api.cluster.test", "443", exempt("cluster.test:6443"),
       "https://secure.proxy.test:3129"},
      {"IP address", "https", "10.1.2.3", "6443", exempt("10.1.2.3"), ""},
      {"IP address and port", "https", "10.1.2.3", "6443", exempt("10.1.2.3:443"),
       "https://secure.proxy.test:3129"},
      {"CIDR range", "https", "10.1.2.3", "6443", exempt("192.168.0.0/16,10.0.0.0/8"), ""},
      {"CIDR range missed", "https", "11.1.2.3", "6443", exempt("10.0.0.0/8"),
       "https://secure.proxy.test:3129"},
      {"IPv6 range", "https", "fd00::5", "6443", exempt("fd00::/8"), ""},
      {"bracketed IPv6 and port", "https", "fd00::5", "6443", exempt("[fd00::5]:6443"), ""},
  };
  for (const Case& c : cases) {
    auto proxy = ProxyFromEnvironment(c.scheme, c.host, c.port, c.environment);
    // The value is read only on success, otherwise the error's text is. EXPECT lets the remaining
    // cases run after a mismatch, and the name tells which one failed.
    EXPECT_EQ(proxy ? *proxy : "error: " + proxy.error().text(), c.want) << c.name;
  }
}

}  // namespace
}  // namespace platform::http
