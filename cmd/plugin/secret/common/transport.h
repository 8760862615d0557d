// How every command reaches the secret store service: the current context's endpoint and
// namespace, the service's URLs, and one request through an HTTP client built from the context's
// kubeconfig.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "platform/errors/errors.h"
#include "platform/http/client.h"
#include "platform/http/response.h"

namespace secret {

// The service's API group and version (its resources: kinds.h).
inline constexpr std::string_view kServiceAPIGroup = "secretstore.qel.io";
inline constexpr std::string_view kServiceAPIVersion = "v1alpha1";

// "apis/<group>/<version>/namespaces"
std::string NamespacedAPIPath();

// Percent-encodes a text for use as one path segment: letters, digits, "-", "_" and "." stay as
// they are, every other byte becomes %XX.
std::string EscapePathSegment(std::string_view segment);

// The collection URL of a resource in a namespace, or with a name the URL of one object:
// endpoint + "/" + NamespacedAPIPath() + "/" + namespace + "/" + resource [+ "/" + name]. The
// endpoint is the one GetNamespaceAndEndpoint gives, without a trailing "/".
std::string ResourceURL(std::string_view endpoint, std::string_view namespace_name,
                        std::string_view resource,
                        std::optional<std::string_view> name = std::nullopt);

struct NamespaceAndEndpoint {
  std::string endpoint;
  std::string namespace_name;
  std::string context_name;
};

// The first active context's endpoint (checked and without trailing "/": CheckEndpoint),
// namespace and name, from the client configuration.
platform::Result<NamespaceAndEndpoint> GetNamespaceAndEndpoint();

// What a command tells the transport about its request.
struct RequestOptions {
  // Connecting, the whole transfer and a credential plugin each get at most this long (shell
  // completion must not keep the shell waiting); none: the usual limits apply.
  std::optional<std::chrono::milliseconds> time_limit = std::nullopt;
  // Standard input carries the request document ("-f -"): no credential plugin reads it. One
  // whose interactiveMode is IfAvailable then runs without the terminal; one with Always fails.
  bool standard_input_in_use = false;
  // Whether somebody is there to answer a credential plugin; not so in shell completion, where no
  // plugin gets the terminal.
  bool may_interact = true;
};

// An HTTP client with the TLS settings and credentials of the kubeconfig that the context names:
// of the kubeconfig context that the cluster options name, else of the file's current-context;
// the network limits of SECRET_NETWORK_LIMITS, all bounded by the options' time limit.
platform::Result<platform::http::Client> getClient(const std::string& context_name,
                                                   const RequestOptions& options = {});

// Sends one request with "Content-Type: application/json". Any answer is returned without error,
// whatever its status; the caller closes its body. An error means no answer arrived; where its
// cause is plain (nothing listening, the wrong scheme, an unreachable proxy), the next step is the
// last line of its text (UnansweredNextStep).
platform::Result<platform::http::Response> PerformRequest(const std::string& method,
                                                          const std::string& url, std::string body,
                                                          const std::string& context_name,
                                                          const RequestOptions& options = {});

}  // namespace secret
