/*
 * Turns the current context into an endpoint and a namespace, builds resource URLs from them and
 * sends single requests. A caller takes GetNamespaceAndEndpoint's result to ResourceURL, then
 * gives the URL and the context name to PerformRequest, which has getClient load the context again
 * and clientFor build a client for that one request. Two process-wide flags, set before the first
 * request, limit what credential plugins may do with the terminal. Failures are logged at level 4
 * on their way up.
 */
#include "cmd/plugin/secret/common/transport.h"

#include <fmt/format.h>

#include <algorithm>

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

// The key in the context's additional metadata that holds the namespace.
constexpr std::string_view kNamespaceKey = "namespaceName";

// Set once by the command layer before any request.
bool standard_input_reserved = false;
// Like the flag above it only goes from false to true. clientFor reads both for each new client,
// so a client built earlier is not affected.
bool credential_interaction_forbidden = false;

// Plain range comparisons do not depend on the locale, and a byte of a multi-byte character
// matches none of them. "~" is not in the list and becomes %7E.
bool IsUnreserved(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.';
}

// What platform::kube::HTTPClientFor builds, with the network limits the user set, and every time
// limit cut down to `time_limit` when one is given.
Result<platform::http::Client> clientFor(const platform::kube::RESTConfig& config,
                                         std::optional<std::chrono::milliseconds> time_limit) {
  // Checked first, so a malformed setting runs no credential plugin.
  platform::http::ClientConfig limits;
  if (auto applied = ApplyNetworkLimits(limits, platform::sys::GetEnv(kNetworkLimitsVariable)); !applied) {
    return Fail(applied.error());
  }
  platform::kube::ExecOptions exec_options;
  exec_options.stdin_in_use = standard_input_reserved;
  exec_options.no_interaction = credential_interaction_forbidden;
  // The minimum lets a time limit shorten the plugin's own timeout but never lengthen it.
  if (time_limit) exec_options.timeout = std::min(exec_options.timeout, *time_limit);
  auto transport = platform::kube::TransportConfigFor(config, exec_options);
  if (!transport) return Fail(transport.error());
  // TransportConfigFor returns a configuration of its own, so the limits must be copied into it
  // afterwards. Keys the user left out carry ClientConfig's defaults.
  transport->connect_timeout = limits.connect_timeout;
  transport->min_rate = limits.min_rate;
  transport->rate_window = limits.rate_window;
  // With connect=10s and a time limit of 2s, connecting gets 2s; with connect=500ms it keeps
  // 500ms. total_timeout is simply set, and without a time limit it stays as TransportConfigFor
  // left it.
  if (time_limit) {
    transport->connect_timeout = std::min(transport->connect_timeout, *time_limit);
    transport->rate_window = std::min(transport->rate_window, *time_limit);
    transport->total_timeout = *time_limit;
  }
  return platform::http::Client::New(std::move(*transport));
}

}  // namespace

void ReserveStandardInput() { standard_input_reserved = true; }

void ForbidCredentialInteraction() { credential_interaction_forbidden = true; }

std::string NamespacedAPIPath() { return fmt::format("apis/{}/{}/namespaces", kServiceAPIGroup, kServiceAPIVersion); }

// Works byte by byte, so "é" in UTF-8 gives two escapes, %C3%A9. "/" becomes %2F and cannot start
// a new segment. "%" is escaped too, so a text must pass through once only: a second pass would
// turn %2F into %252F.
std::string EscapePathSegment(std::string_view segment) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(segment.size());
  for (char c : segment) {
    if (IsUnreserved(c)) {
      out += c;
    } else {
      // Where char is signed, 0xC3 is negative and shifting it would index before the start of
      // kHex. As an unsigned byte it gives 12 and 3, hence "C3".
      auto byte = static_cast<unsigned char>(c);
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0f];
    }
  }
  return out;
}

std::string ResourceURL(std::string_view endpoint, std::string_view namespace_name, std::string_view resource,
                        std::optional<std::string_view> name) {
  // Only the namespace and the name are escaped. The endpoint and the resource go in as given, so
  // the resource has to be fit for a URL already, as the constants in the header are.
  std::string url = fmt::format("{}/{}/{}/{}", endpoint, NamespacedAPIPath(), EscapePathSegment(namespace_name),
                                resource);
  // A name that is present but empty still adds its slash; only nullopt gives the collection URL.
  if (name) {
    url += '/';
    url += EscapePathSegment(*name);
  }
  return url;
}

Result<NamespaceAndEndpoint> GetNamespaceAndEndpoint() {
  auto names = pluginruntime::config::GetAllActiveContextsList();
  if (!names || names->empty()) {
    constexpr std::string_view message = "failed to get the list of current context. Current context may not be set";
    // An empty list is no error of its own, so there is no cause to log, and error() may be read
    // only when names holds none. The cause is logged but not returned.
    log::V(4)->Error(names ? std::nullopt : std::optional<Error>(names.error()), message);
    return Fail(std::string(message));
  }
  const std::string name = names->front();
  if (name.empty()) {
    constexpr std::string_view message = "no current context set in qel config";
    log::V(4)->Errorf("{}", message);
    return Fail(std::string(message));
  }
  auto context = pluginruntime::config::GetContext(name);
  if (!context) {
    // Context names come from a configuration file, so control characters in them are escaped
    // before they enter a message that may reach the terminal.
    std::string message = fmt::format("failed to get context for '{}' from client config", EscapeControls(name));
    log::V(4)->Error(context.error(), message);
    return Fail(Error(message, context.error()));
  }
  if (!context->ClusterOpts) {
    constexpr std::string_view message = "failed to get cluster opts from context in client config";
    log::V(4)->Errorf("{}", message);
    return Fail(std::string(message));
  }
  const std::string& endpoint = context->ClusterOpts->Endpoint;
  if (endpoint.empty()) {
    std::string message = fmt::format("no endpoint found in clusterOpts for context {}", EscapeControls(context->Name));
    log::V(4)->Errorf("{}", message);
    return Fail(message);
  }
  // A missing, null or numeric value gives nullopt and fails here. An empty text passes and leads
  // to a URL with an empty namespace segment.
  std::optional<std::string> namespace_name = pluginruntime::config::MetadataText(*context, kNamespaceKey);
  if (!namespace_name) {
    std::string message = fmt::format("failed to fetch namespace for context {}", EscapeControls(context->Name));
    log::V(4)->Errorf("{}", message);
    return Fail(message);
  }
  log::V(9)->Outputf("[GetNamespaceAndEndpoint] endpoint: {}, namespace: {}, currentContextName: {}", endpoint,
                     *namespace_name, context->Name);
  return NamespaceAndEndpoint{endpoint, *namespace_name, name};
}

// Starts from the name alone and reads the configuration and the kubeconfig anew on each call; no
// client is kept between requests.
Result<platform::http::Client> getClient(const std::string& context_name,
                                         std::optional<std::chrono::milliseconds> time_limit) {
  log::V(9)->Outputf("[getClient] currentContextName: {}", context_name);
  auto context = pluginruntime::config::GetContext(context_name);
  if (!context) {
    constexpr std::string_view message = "unable to fetch context from client config";
    log::V(4)->Error(context.error(), message);
    return Fail(Error(std::string(message), context.error()));
  }
  // GetNamespaceAndEndpoint saw cluster options for this context; the file may have changed since.
  if (!context->ClusterOpts) {
    std::string message = fmt::format("context {} has no cluster options in client config", EscapeControls(context_name));
    log::V(4)->Errorf("{}", message);
    return Fail(message);
  }
  // The kubeconfig context the host names; only without one does the file's current-context
  // decide (it may have been switched for another cluster since).
  platform::kube::LoadOptions load_options;
  load_options.context = context->ClusterOpts->Context;
  auto rest_config = platform::kube::BuildConfigFromFile(context->ClusterOpts->Path, load_options);
  if (!rest_config) {
    constexpr std::string_view message = "failed to get REST config";
    log::V(4)->Error(rest_config.error(), message);
    return Fail(Error(std::string(message), rest_config.error()));
  }
  auto client = clientFor(*rest_config, time_limit);
  if (!client) {
    constexpr std::string_view message = "failed to build HTTP client";
    log::V(4)->Error(client.error(), message);
    return Fail(Error(std::string(message), client.error()));
  }
  return client;
}

// The request is made before the client, so a bad method or URL fails without reading the
// kubeconfig or running a credential plugin. Each step puts its message before the cause, which
// gives texts such as "failed to get client: failed to get REST config: ...".
Result<platform::http::Response> PerformRequest(const std::string& method, const std::string& url, std::string body,
                                                const std::string& context_name,
                                                std::optional<std::chrono::milliseconds> time_limit) {
  // The trace names the method and the context but leaves out the body, which may hold secret
  // values.
  log::V(9)->Outputf("[PerformRequest] method: {}, currentContextName: {}", method, context_name);
  auto request = platform::http::NewRequest(method, url, std::move(body));
  if (!request) {
    std::string message = fmt::format("failed to create {} request", method);
    log::V(4)->Error(request.error(), message);
    return Fail(Error(message, request.error()));
  }
  request->SetHeader("Content-Type", "application/json");
  auto client = getClient(context_name, time_limit);
  if (!client) {
    constexpr std::string_view message = "failed to get client";
    log::V(4)->Error(client.error(), message);
    return Fail(Error(std::string(message), client.error()));
  }
  auto response = client->Do(*request);
  if (!response) {
    std::string message = fmt::format("failed to execute {} request", method);
    log::V(4)->Error(response.error(), message);
    return Fail(Error(message, response.error()));
  }
  log::V(9)->Outputf("[PerformRequest] response: {}", response->Dump());
  return response;
}

}  // namespace secret
