/*
 * Turns a failed request into one line of advice, or into nothing when the cause is not clear
 * enough. For a request without an answer, the failure is classified, the proxy in use is worked
 * out, and the two together choose the message. The other two advisers start from a context name
 * or from the response's content type. Callers attach the advice through NextStepLine or
 * WithNextStep, which share one indentation.
 */
#include "cmd/plugin/secret/common/next_step.h"

#include <fmt/format.h>

#include "cmd/plugin/secret/common/endpoint.h"
#include "platform/http/proxy.h"
#include "platform/http/request.h"
#include "platform/http/unanswered.h"
#include "platform/kube/config.h"
#include "platform/text/text.h"
#include "pluginruntime/config/contexts.h"

namespace secret {
namespace {

using platform::http::Unanswered;
using platform::text::EscapeControls;
using platform::text::Quote;

// The host and port of a "host:port" text, the host without IPv6 brackets.
std::pair<std::string, std::string> SplitHostPort(const std::string& host_port) {
  // The last colon separates the port, since an IPv6 host contains colons itself: "[::1]:6443"
  // gives "::1" and "6443". The text must include a port; without a colon both results would be
  // the whole text.
  const std::size_t colon = host_port.rfind(':');
  std::string host = host_port.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  return {host, host_port.substr(colon + 1)};
}

// The proxy a request to the route's URL goes through and who named it; nullopt when it goes
// straight to the server. The same rule the transfer follows (platform/http/proxy.h).
struct Proxy {
  std::string address;
  std::string named_by;
};
std::optional<Proxy> ProxyOf(const RequestRoute& route) {
  // The cluster's own proxy-url wins over the environment, and the exemptions in NO_PROXY are not
  // consulted for it.
  if (!route.proxy_url.empty()) {
    // Only host and port are kept, so a user and password in the proxy URL stay out of the
    // message.
    return Proxy{HostPortOf(route.proxy_url),
                 fmt::format("proxy-url of cluster {} in {}", Quote(route.cluster_name),
                             EscapeControls(route.kubeconfig_path))};
  }
  const auto environment = platform::http::ProxyEnvironment::FromProcess();
  const std::string scheme = SchemeOf(route.url);
  const auto [host, port] = SplitHostPort(HostPortOf(route.url));
  auto chosen = platform::http::ProxyFromEnvironment(scheme, host, port, environment);
  // An empty choice means the same as none: the request goes straight to the server.
  if (!chosen || chosen->empty()) return std::nullopt;
  return Proxy{HostPortOf(*chosen), scheme == "https" ? environment.https_proxy_variable
                                                      : environment.http_proxy_variable};
}

}  // namespace

std::optional<std::string> UnansweredNextStep(const platform::Error& failure,
                                              const RequestRoute& route) {
  // The cause is settled first, so an unclassified failure returns before the environment is read.
  const Unanswered cause = platform::http::ClassifyUnanswered(failure);
  if (cause == Unanswered::kOther) return std::nullopt;
  const std::optional<Proxy> proxy = ProxyOf(route);
  // With a proxy in use the connection is opened to the proxy, so a refused connection says
  // nothing about the server and the advice names the proxy and its source.
  if (proxy && (cause == Unanswered::kNoConnection || cause == Unanswered::kProxyNotFound)) {
    return fmt::format("cannot reach the proxy {} named by {}", EscapeControls(proxy->address),
                       proxy->named_by);
  }
  const std::string server = EscapeControls(HostPortOf(route.url));
  const std::string scheme = SchemeOf(route.url);
  switch (cause) {
    case Unanswered::kNoConnection:
      if (proxy) return std::nullopt;
      return fmt::format("nothing accepts connections at {}; check the endpoint of context {}",
                         server, Quote(route.context_name));
    case Unanswered::kNotTLS:
      if (scheme != "https" || proxy) return std::nullopt;
      return fmt::format(
          "the server at {} does not speak TLS; if it is meant to be plain HTTP, write http://",
          server);
    case Unanswered::kEmptyReply:
      if (scheme != "http" || proxy) return std::nullopt;
      return fmt::format("the server at {} gave no HTTP answer; if it speaks HTTPS, write https://",
                         server);
    case Unanswered::kProxyNotFound:
    case Unanswered::kOther: break;
  }
  return std::nullopt;
}

std::optional<std::string> CredentialsNextStep(const std::string& context_name) {
  auto context = pluginruntime::config::GetContext(context_name);
  if (!context || !context->ClusterOpts) return std::nullopt;
  const std::string& path = context->ClusterOpts->Path;
  // An empty path means that no kubeconfig is named, and the credentials are then those of the
  // pod's service account.
  if (path.empty())
    return "the service did not accept the credentials of the pod's service account";
  platform::kube::LoadOptions options;
  // This is the context inside the kubeconfig, which is separate from context_name, the client
  // configuration's own context.
  options.context = context->ClusterOpts->Context;
  auto config = platform::kube::BuildConfigFromFile(path, options);
  // If the kubeconfig cannot be read there is no user to name, so the advice is dropped and the
  // original failure stands alone.
  if (!config) return std::nullopt;
  return fmt::format("the service did not accept the credentials of user {} of the kubeconfig {}",
                     Quote(config->user_name), EscapeControls(path));
}

std::optional<std::string> AnswerTypeNextStep(const platform::http::Response& response) {
  const std::string* type = platform::http::FindHeader(response.headers, "Content-Type");
  if (type == nullptr) return std::nullopt;
  // Parameters after the semicolon are cut off and case is ignored: "Text/HTML; charset=utf-8"
  // becomes "text/html".
  std::string media = platform::text::ToLower(std::string_view(*type).substr(0, type->find(';')));
  media = std::string(platform::text::TrimSpace(media));
  // Types with a "+json" suffix, such as application/merge-patch+json, are JSON as well, so they
  // give no advice.
  if (media.empty() || media == "application/json" || media.ends_with("+json")) return std::nullopt;
  return fmt::format("the answer is {}, not JSON; is the endpoint the secret store's API server?",
                     EscapeControls(media));
}

std::string NextStepLine(std::string_view step) { return fmt::format("    {}", step); }

// Builds a new error from the text and the code, so a caller that reads the code still sees the
// original value.
platform::Error WithNextStep(const platform::Error& failure, std::string_view step) {
  return platform::Error(fmt::format("{}\n{}", failure.text(), NextStepLine(step)), failure.code());
}

}  // namespace secret
