/*
 * Finds out where requests go and sends them. GetNamespaceAndEndpoint reads the current context
 * and gives the endpoint, namespace and context name; ResourceURL makes an address from the first
 * two, and PerformRequest takes that address with the context name. The context is looked up again
 * when the client is built, so its settings are checked at both points. Failures are passed up as
 * errors, and a request that got no response may also carry advice on what to do next.
 */
#include "cmd/plugin/secret/common/transport.h"

#include <fmt/format.h>

#include "cmd/plugin/secret/common/endpoint.h"
#include "cmd/plugin/secret/common/logged_failure.h"
#include "cmd/plugin/secret/common/next_step.h"
#include "cmd/plugin/secret/common/network_limits.h"
#include "platform/http/request.h"
#include "platform/kube/config.h"
#include "platform/sys/environment.h"
#include "platform/text/text.h"
#include "pluginruntime/config/contexts.h"
#include "pluginruntime/log/log.h"

namespace secret {

namespace log = pluginruntime::log;
using platform::Error;
using platform::Fail;
using platform::Result;
using platform::text::EscapeControls;

namespace {

// The name under which a context's metadata holds the namespace.
constexpr std::string_view kNamespaceKey = "namespaceName";

// Spelled out as ASCII ranges, so the answer does not depend on the locale as std::isalnum would.
// "~" is not in the set and is sent as %7E.
bool IsUnreserved(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.';
}

}  // namespace

std::string NamespacedAPIPath() {
  return fmt::format("apis/{}/{}/namespaces", kServiceAPIGroup, kServiceAPIVersion);
}

// Works byte by byte, so "a/b" becomes "a%2Fb" and "é", two bytes in UTF-8, becomes "%C3%A9".
// Escaping "/" keeps a name from adding a segment to the path.
std::string EscapePathSegment(std::string_view segment) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(segment.size());
  for (char c : segment) {
    if (IsUnreserved(c)) {
      out += c;
    } else {
      // Unsigned before the shift: a negative char would give a negative index into kHex. For "/",
      // 0x2F, the two halves are 2 and 15, giving "2F".
      auto byte = static_cast<unsigned char>(c);
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0f];
    }
  }
  return out;
}

// Only the namespace and the name are escaped; the endpoint and the resource go in as they are, so
// they must already be fit for a URL. Without a name the address is that of the whole collection
// and has no final slash.
std::string ResourceURL(std::string_view endpoint, std::string_view namespace_name,
                        std::string_view resource, std::optional<std::string_view> name) {
  std::string url = fmt::format("{}/{}/{}/{}", endpoint, NamespacedAPIPath(),
                                EscapePathSegment(namespace_name), resource);
  if (name) {
    url += '/';
    url += EscapePathSegment(*name);
  }
  return url;
}

// Checks each setting in the order it is needed, so the error names the first one missing: a
// current context, its entry, its cluster options, the endpoint, and last the namespace.
Result<NamespaceAndEndpoint> GetNamespaceAndEndpoint() {
  auto names = pluginruntime::config::GetAllActiveContextsList();
  if (!names || names->empty()) {
    constexpr std::string_view message =
        "failed to get the list of current context. Current context may not be set";
    // The cause is traced, but not part of the error: a missing context is what the user is told.
    log::V(4)->Error(names ? std::nullopt : std::optional<Error>(names.error()), message);
    // Plain Fail, because the line above has already logged the message.
    return Fail(std::string(message));
  }
  // With several active contexts the first in the list is used.
  const std::string name = names->front();
  if (name.empty()) return LogAndFail("no current context set in qel config");
  auto context = pluginruntime::config::GetContext(name);
  if (!context) {
    return LogAndWrap(
        fmt::format("failed to get context for '{}' from client config", EscapeControls(name)),
        context.error());
  }
  // Must come before the endpoint is read, as the options may be absent.
  if (!context->ClusterOpts)
    return LogAndFail("failed to get cluster opts from context in client config");
  if (context->ClusterOpts->Endpoint.empty()) {
    return LogAndFail(fmt::format("no endpoint found in clusterOpts for context {}",
                                  EscapeControls(context->Name)));
  }
  auto endpoint = CheckEndpoint(context->ClusterOpts->Endpoint, context->Name);
  if (!endpoint) return platform::Fail(endpoint.error());
  std::optional<std::string> namespace_name =
      pluginruntime::config::MetadataText(*context, kNamespaceKey);
  if (!namespace_name) {
    return LogAndFail(
        fmt::format("failed to fetch namespace for context {}", EscapeControls(context->Name)));
  }
  log::V(9)->Outputf(
      "[GetNamespaceAndEndpoint] endpoint: {}, namespace: {}, currentContextName: {}", *endpoint,
      *namespace_name, context->Name);
  // The context name goes back with the rest so that a later request can be made under the same
  // context.
  return NamespaceAndEndpoint{std::move(*endpoint), *namespace_name, name};
}

namespace {

// A client and where its settings came from, for the advice after a failure.
struct BuiltClient {
  platform::http::Client client;
  std::string kubeconfig_path;
  std::string cluster_name;
  std::string proxy_url;
};

// Goes from context to kubeconfig to client, stopping at the first step that fails. The paths and
// names that advice may need are copied out, since the loaded configuration ends with this
// function.
Result<BuiltClient> BuildClient(const std::string& context_name, const RequestOptions& options) {
  log::V(9)->Outputf("[getClient] currentContextName: {}", context_name);
  auto context = pluginruntime::config::GetContext(context_name);
  if (!context) return LogAndWrap("unable to fetch context from client config", context.error());
  // GetNamespaceAndEndpoint saw cluster options for this context; the file may have changed since.
  if (!context->ClusterOpts) {
    return LogAndFail(fmt::format("context {} has no cluster options in client config",
                                  EscapeControls(context_name)));
  }
  // The kubeconfig context the host names; only without one does the file's current-context
  // decide (it may have been switched for another cluster since).
  platform::kube::LoadOptions load_options;
  load_options.context = context->ClusterOpts->Context;
  auto rest_config = platform::kube::BuildConfigFromFile(context->ClusterOpts->Path, load_options);
  if (!rest_config) return LogAndWrap("failed to get REST config", rest_config.error());
  platform::kube::ClientOptions client_options;
  client_options.exec.stdin_in_use = options.standard_input_in_use;
  // The two settings have opposite senses: may_interact false becomes no_interaction true.
  client_options.exec.no_interaction = !options.may_interact;
  client_options.time_limit = options.time_limit;
  constexpr std::string_view kClientFailure = "failed to build HTTP client";
  // Checked before the client is built, so a malformed setting runs no credential plugin.
  if (auto limits =
          ApplyNetworkLimits(client_options.limits, platform::sys::GetEnv(kNetworkLimitsVariable));
      !limits) {
    return LogAndWrap(kClientFailure, limits.error());
  }
  auto client = platform::kube::HTTPClientFor(*rest_config, client_options);
  if (!client) return LogAndWrap(kClientFailure, client.error());
  return BuiltClient{std::move(*client), context->ClusterOpts->Path, rest_config->cluster_name,
                     rest_config->proxy_url};
}

}  // namespace

// For callers that send requests themselves; what BuildClient recorded for advice is dropped.
Result<platform::http::Client> getClient(const std::string& context_name,
                                         const RequestOptions& options) {
  auto built = BuildClient(context_name, options);
  if (!built) return platform::Fail(built.error());
  return std::move(built->client);
}

// Sends one request and returns its response, whose status is not examined here. The client is
// built anew on each call, so nothing is shared between calls.
Result<platform::http::Response> PerformRequest(const std::string& method, const std::string& url,
                                                std::string body, const std::string& context_name,
                                                const RequestOptions& options) {
  log::V(9)->Outputf("[PerformRequest] method: {}, currentContextName: {}", method, context_name);
  // Made before the client, so a method or URL that is refused fails without the kubeconfig being
  // read.
  auto request = platform::http::NewRequest(method, url, std::move(body));
  if (!request)
    return LogAndWrap(fmt::format("failed to create {} request", method), request.error());
  // Set for every method, even when the body is empty.
  request->SetHeader("Content-Type", "application/json");
  auto built = BuildClient(context_name, options);
  if (!built) return LogAndWrap("failed to get client", built.error());
  auto response = built->client.Do(*request);
  if (!response) {
    // A copy, as the advice may replace it.
    platform::Error failure = response.error();
    const RequestRoute route{.url = url,
                             .context_name = context_name,
                             .kubeconfig_path = built->kubeconfig_path,
                             .cluster_name = built->cluster_name,
                             .proxy_url = built->proxy_url};
    // Added before the failure is logged and wrapped, so that the log and the returned error both
    // start from the same text. Without a fitting step the failure stays as it was.
    if (auto step = UnansweredNextStep(failure, route)) failure = WithNextStep(failure, *step);
    return LogAndWrap(fmt::format("failed to execute {} request", method), std::move(failure));
  }
  log::V(9)->Outputf("[PerformRequest] response: {}", response->Dump());
  return response;
}

}  // namespace secret
