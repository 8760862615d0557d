// Steps every command handler shares: resolving the context, tracing and sending the request.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "cmd/plugin/secret/common/kinds.h"
#include "cmd/plugin/secret/common/transport.h"
#include "platform/errors/errors.h"
#include "platform/http/response.h"

namespace secret {

// GetNamespaceAndEndpoint, failures logged at level 4 and wrapped with
// "failed to fetch the namespace and endpoint from configs".
platform::Result<NamespaceAndEndpoint> ResolveContext();

// The level-5 request trace: "[<handler>] endpoint: ..., namespace: ..., currentContextName: ...,
// <label>: <url>".
void TraceRequest(std::string_view handler, const ObjectKind& kind,
                  const NamespaceAndEndpoint& where, std::string_view url);

// PerformRequest; a failure is logged at level 4 and wrapped with `failure` (such as
// "failed to create policy").
platform::Result<platform::http::Response> Send(std::string_view method, const std::string& url,
                                                std::string body, const NamespaceAndEndpoint& where,
                                                std::string_view failure,
                                                const RequestOptions& options = {});

// "<failure>: <status text>", or "<failure>: <code>" when the status text is empty.
std::string StatusFailure(std::string_view failure, const platform::http::Response& response);

// The rest of the answer's body, at most max_bytes, sized for the length the server announced.
platform::Result<std::string> ReadBody(platform::http::Response& response, std::size_t max_bytes);

// The service's own explanation of a failure answer: the `message` of a Status object
// ({"kind": "Status", "message": ...}) in a body of at most kMaxReasonBytes, with its control
// characters escaped. nullopt for any other body. Reads the body; the caller still closes it.
inline constexpr std::size_t kMaxReasonBytes = 64u << 10;
std::optional<std::string> ServiceReason(platform::http::Response& response);

// The reason's line under a failure line: four blanks and the reason.
std::string ReasonLine(const std::string& reason);

// The lines that go under the line of a failure answer, each after a line break: the service's
// reason when it gives one, then the next step where the status tells it (a 401 names the
// kubeconfig user). Empty when there is neither. Reads the body; the caller still closes it.
std::string FailureDetails(platform::http::Response& response, const NamespaceAndEndpoint& where);

// The failure of an answer with a status other than the one asked for: StatusFailure's line,
// logged at level 4, then the FailureDetails lines. Reads and closes the body.
std::unexpected<platform::Error> FailedAnswer(std::string_view failure,
                                              platform::http::Response& response,
                                              const NamespaceAndEndpoint& where);

}  // namespace secret
