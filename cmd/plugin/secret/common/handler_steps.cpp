#include "cmd/plugin/secret/common/handler_steps.h"

#include <fmt/format.h>

#include "cmd/plugin/secret/common/logged_failure.h"
#include "cmd/plugin/secret/common/next_step.h"
#include "cmd/plugin/secret/common/validation.h"
#include "platform/json/answer_reader.h"
#include "platform/text/text.h"
#include "pluginruntime/log/log.h"

namespace secret {

namespace log = pluginruntime::log;

platform::Result<NamespaceAndEndpoint> ResolveContext() {
  auto where = GetNamespaceAndEndpoint();
  constexpr std::string_view kFailure = "failed to fetch the namespace and endpoint from configs";
  if (!where) return LogAndWrap(kFailure, where.error());
  if (auto valid = ValidateURLName("namespace", where->namespace_name); !valid)
    return LogAndWrap(kFailure, valid.error());
  return where;
}

void TraceRequest(std::string_view handler, const ObjectKind& kind,
                  const NamespaceAndEndpoint& where, std::string_view url) {
  log::V(5)->Outputf("[{}] endpoint: {}, namespace: {}, currentContextName: {}, {}: {}", handler,
                     where.endpoint, where.namespace_name, where.context_name, kind.url_label, url);
}

platform::Result<platform::http::Response> Send(std::string_view method, const std::string& url,
                                                std::string body, const NamespaceAndEndpoint& where,
                                                std::string_view failure,
                                                const RequestOptions& options) {
  auto response =
      PerformRequest(std::string(method), url, std::move(body), where.context_name, options);
  if (!response) return LogAndWrap(failure, response.error());
  return response;
}

// With an empty status text and code 403 this gives "failed to create policy: 403". The status
// text comes from the server, so its control characters are escaped before it reaches a terminal.
std::string StatusFailure(std::string_view failure, const platform::http::Response& response) {
  if (response.status.empty()) return fmt::format("{}: {}", failure, response.status_code);
  return fmt::format("{}: {}", failure, platform::text::EscapeControls(response.status));
}

platform::Result<std::string> ReadBody(platform::http::Response& response, std::size_t max_bytes) {
  // A length that is not positive is passed on as 0, since a negative one converted directly would
  // become a huge unsigned number.
  const std::uint64_t announced = response.content_length > 0 ? response.content_length : 0;
  return response.body.ReadAll(max_bytes, announced);
}

std::optional<std::string> ServiceReason(platform::http::Response& response) {
  auto body = ReadBody(response, kMaxReasonBytes);
  if (!body || body->empty()) return std::nullopt;
  auto status = platform::json::IndexAnswer(std::move(*body), {.keep = {{"kind"}, {"message"}}});
  if (!status) return std::nullopt;
  using Kind = platform::json::Answer::Kind;
  const auto kind = status->Root().Find("kind");
  const auto message = status->Root().Find("message");
  std::string scratch;
  if (!kind || kind->kind() != Kind::String || kind->text(scratch) != "Status") return std::nullopt;
  if (!message || message->kind() != Kind::String) return std::nullopt;
  const std::string_view text = message->text(scratch);
  if (text.empty()) return std::nullopt;
  return platform::text::EscapeControls(text);
}

std::string ReasonLine(const std::string& reason) { return NextStepLine(reason); }

std::string FailureDetails(platform::http::Response& response, const NamespaceAndEndpoint& where) {
  std::string lines;
  if (auto reason = ServiceReason(response)) lines.append("\n").append(ReasonLine(*reason));
  if (response.status_code == 401) {
    if (auto step = CredentialsNextStep(where.context_name))
      lines.append("\n").append(NextStepLine(*step));
  }
  return lines;
}

std::unexpected<platform::Error> FailedAnswer(std::string_view failure,
                                              platform::http::Response& response,
                                              const NamespaceAndEndpoint& where) {
  std::string text = StatusFailure(failure, response);
  log::V(4)->Errorf("{}", text);
  // The service's reason and the next step go on lines of their own under the error line.
  text += FailureDetails(response, where);
  response.body.Close();
  return platform::Fail(std::move(text));
}

}  // namespace secret
