// One more line after a failure, saying what to change, for the failures whose cause the plugin
// can tell. Each states only what the plugin knows; none shows a credential.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/errors/errors.h"
#include "platform/http/response.h"

namespace secret {

// Where a request went, as far as the advice needs it.
struct RequestRoute {
  std::string url;
  std::string context_name;     // of the client configuration
  std::string kubeconfig_path;  // the context's kubeconfig
  std::string cluster_name;     // the kubeconfig's cluster
  std::string proxy_url;        // the cluster's proxy-url
};

// After a request that got no answer:
//   nothing accepts connections at 127.0.0.1:1; check the endpoint of context "C"
//   the server at H:P does not speak TLS; if it is meant to be plain HTTP, write http://
//   the server at H:P gave no HTTP answer; if it speaks HTTPS, write https://
//   cannot reach the proxy 127.0.0.1:3999 named by HTTPS_PROXY
//   cannot reach the proxy 127.0.0.1:3999 named by proxy-url of cluster "C" in PATH
std::optional<std::string> UnansweredNextStep(const platform::Error& failure,
                                              const RequestRoute& route);

// After a 401 answer, naming the kubeconfig user of the context:
//   the service did not accept the credentials of user "U" of the kubeconfig PATH
std::optional<std::string> CredentialsNextStep(const std::string& context_name);

// After a 200 answer that did not parse and says it is not JSON:
//   the answer is text/html, not JSON; is the endpoint the secret store's API server?
std::optional<std::string> AnswerTypeNextStep(const platform::http::Response& response);

// The step's line under a failure, indented as the service's reason is.
std::string NextStepLine(std::string_view step);

// The failure with the step's line at the end of its text.
platform::Error WithNextStep(const platform::Error& failure, std::string_view step);

}  // namespace secret
