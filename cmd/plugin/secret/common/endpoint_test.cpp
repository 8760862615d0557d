#include "cmd/plugin/secret/common/endpoint.h"

#include <gtest/gtest.h>

namespace secret {
namespace {

TEST(Endpoint, CheckedAndWithoutTrailingSlashes) {
  struct Case {
    std::string endpoint;
    std::string result;  // the endpoint requests start with, or "error: " and the message
  };
  const Case cases[] = {
      {"https://h:6443", "https://h:6443"},
      {"https://h:6443/", "https://h:6443"},
      {"https://h//", "https://h"},
      {"HTTPS://h", "HTTPS://h"},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
      {"https://h/k8s/clusters/c-1/", "https://h/k8s/clusters/c-1"},
      {"127.0.0.1:34003",
       R"(error: the endpoint "127.0.0.1:34003" of context "C" has no scheme; write https://127.0.0.1:34003)"},
      {"ftp://h",
       R"(error: the endpoint "ftp://h" of context "C" has the scheme "ftp"; write https://h)"},
      {"https://h/?a=b",
       R"(error: the endpoint "https://h/?a=b" of context "C" holds a query or fragment; write https://h/)"},
      {"https://h#top",
       R"(error: the endpoint "https://h#top" of context "C" holds a query or fragment; write https://h)"},
  };
  for (const Case& c : cases) {
    auto checked = CheckEndpoint(c.endpoint, "C");
    EXPECT_EQ(checked ? *checked : "error: " + checked.error().text(), c.result) << c.endpoint;
  }
}

TEST(Endpoint, HostAndPortOfURLs) {
  const std::pair<std::string, std::string> cases[] = {
      {"https://h:6443/apis/x", "h:6443"},
      {"https://h/apis", "h:443"},
      {"http://h", "h:80"},
      {"socks5://user:pw@p", "p:1080"},
      {"http://user:pw@127.0.0.1:3999", "127.0.0.1:3999"},
      {"127.0.0.1:3999", "127.0.0.1:3999"},
      {"https://[::1]/x", "[::1]:443"},
      {"https://[::1]:8443", "[::1]:8443"},
  };
  for (const auto& [url, host_port] : cases) EXPECT_EQ(HostPortOf(url), host_port) << url;
}

}  // namespace
}  // namespace secret
