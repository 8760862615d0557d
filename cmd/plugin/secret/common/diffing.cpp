/*
 * Compares documents with the service one at a time, in the order given: fetch the live object,
 * parse the body that would be sent, print their diff and count it. The first failure ends the
 * loop, leaving later documents uncompared and earlier diffs already printed. If no output was
 * lost, the count alone decides between success and exit status 1.
 */
#include "cmd/plugin/secret/common/diffing.h"

#include <optional>
#include <string>

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "cmd/plugin/secret/common/handler_steps.h"
#include "cmd/plugin/secret/common/logged_failure.h"
#include "cmd/plugin/secret/common/object_diff.h"
#include "platform/json/parse.h"
#include "platform/sys/standard_output.h"
#include "pluginruntime/log/log.h"

namespace secret {

namespace log = pluginruntime::log;
using platform::Result;

namespace {

// The largest live object read: one object, not a list.
constexpr std::size_t kMaxLiveObjectBytes = std::size_t{64} << 20;

// The live object of the name, or nullopt when the service has none (404).
Result<std::optional<nlohmann::json>> FetchLive(const std::string& handler, const ObjectKind& kind,
                                                const NamespaceAndEndpoint& where,
                                                const PreparedDocument& document) {
  const std::string failure = fmt::format("failed to get {}", kind.noun);
  const std::string url = ResourceURL(where.endpoint, where.namespace_name, kind.resource,
                                      std::string_view(document.name));
  TraceRequest(handler, kind, where, url);
  // Passes on whether the document came from standard input, because a credential plugin must not
  // wait on input that is already taken.
  auto response =
      Send("GET", url, "", where, failure, {.standard_input_in_use = document.read_standard_input});
  if (!response) return platform::Fail(response.error());
  log::V(9)->Outputf("[{}] response: {}", handler, response->Dump());
  // Has to come before the check for 200: a missing object is a result here, not a failure, and
  // the empty optional tells the diff that there is no live object.
  if (response->status_code == 404) {
    response->body.Close();
    return std::optional<nlohmann::json>();
  }
  if (response->status_code != 200) return FailedAnswer(failure, *response, where);
  auto body = ReadBody(*response, kMaxLiveObjectBytes);
  // Closed before the outcome of the read is looked at, so the success and failure paths both
  // release it.
  response->body.Close();
  if (!body) return LogAndWrap("failed to read response body", body.error());
  auto live = platform::json::ParseAnswer(*body);
  // A null answer passes this check and becomes an empty object below, so it still counts as a
  // live object, unlike the nullopt of a 404. An array or a number fails.
  if (live && !live->is_object() && !live->is_null())
    live = platform::Fail("expected an object at the top level");
  if (!live) return LogAndWrap("failed to parse response body", live.error());
  if (live->is_null()) *live = nlohmann::json::object();
  return std::optional<nlohmann::json>(std::move(*live));
}

}  // namespace

Result<void> DiffDocuments(const ObjectKind& kind, const NamespaceAndEndpoint& where,
                           const std::vector<PreparedDocument>& documents, bool show_values) {
  const std::string handler = HandlerName("diff", kind);
  std::size_t differing = 0;
  for (const PreparedDocument& document : documents) {
    auto live = FetchLive(handler, kind, where, document);
    if (!live) return platform::Fail(live.error());
    auto sent = platform::json::ParseAnswer(document.body);
    if (!sent) return LogAndWrap("failed to encode request body to JSON", sent.error());
    // show_values matters only for the key-value secret resource; policies and roles are never
    // masked.
    auto diff = ObjectDiff({.name = document.name,
                            .file = document.file,
                            .sent = *sent,
                            .live = *live,
                            .layout = kind.layout,
                            .mask_values = kind.resource == kSecretResource && !show_values});
    if (!diff) return LogAndWrap("failed to encode output to YAML", diff.error());
    if (diff->empty()) continue;
    ++differing;
    log::Outputf("{}", *diff);
  }
  // Diffs that never reached standard output say nothing: that is a failure of its own (the
  // plugin reports it once the command is done).
  if (auto lost = platform::sys::StandardOutputFailure()) {
    return platform::Fail(platform::Error::Reported(lost->text()));
  }
  if (differing == 0) return {};
  // With three documents of which one is unchanged, differing is 2 and the text reads "2 of 3
  // objects differ".
  return platform::Fail(
      platform::Error::Reported(fmt::format("{} of {} objects differ", differing, documents.size()))
          .WithExitStatus(1));
}

}  // namespace secret
