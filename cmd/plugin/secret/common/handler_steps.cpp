#include "cmd/plugin/secret/common/handler_steps.h"

#include <fmt/format.h>

#include "platform/text/text.h"
#include "pluginruntime/log/log.h"

namespace secret {

namespace log = pluginruntime::log;

platform::Error LogAndWrap(std::string_view message, platform::Error cause) {
  log::V(4)->Error(cause, message);
  return platform::Error(std::string(message), std::move(cause));
}

platform::Result<NamespaceAndEndpoint> ResolveContext() {
  auto where = GetNamespaceAndEndpoint();
  if (!where) return platform::Fail(LogAndWrap("failed to fetch the namespace and endpoint from configs", where.error()));
  return where;
}

void TraceRequest(std::string_view handler, const ObjectKind& kind, const NamespaceAndEndpoint& where,
                  std::string_view url) {
  log::V(5)->Outputf("[{}] endpoint: {}, namespace: {}, currentContextName: {}, {}: {}", handler, where.endpoint,
                     where.namespace_name, where.context_name, kind.url_label, url);
}

platform::Result<platform::http::Response> Send(std::string_view method, const std::string& url, std::string body,
                                                const NamespaceAndEndpoint& where, std::string_view failure) {
  auto response = PerformRequest(std::string(method), url, std::move(body), where.context_name);
  if (!response) return platform::Fail(LogAndWrap(failure, response.error()));
  return response;
}

std::string StatusFailure(std::string_view failure, const platform::http::Response& response) {
  if (response.status.empty()) return fmt::format("{}: {}", failure, response.status_code);
  return fmt::format("{}: {}", failure, platform::text::EscapeControls(response.status));
}

}  // namespace secret
