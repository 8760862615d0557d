/*
 * Sends create, update, apply and delete requests for the objects of a namespace and reports each
 * outcome. The create and update entry points resolve the context, prepare and check a document,
 * and hand a Change to Create or Update, which either print a preview or send it. ApplyDocuments
 * and DeleteObject run their own requests but share the same reporting. Failures come in two
 * forms: a request without an answer returns the error from Send, while an answer with an unwanted
 * status goes through ReportOutcome, which prints it and returns an error marked as reported.
 */
#include "cmd/plugin/secret/common/mutating.h"

#include <fmt/format.h>

#include "cmd/plugin/secret/common/confirm.h"
#include "cmd/plugin/secret/common/document_ops.h"
#include "cmd/plugin/secret/common/handler_steps.h"
#include "cmd/plugin/secret/common/logged_failure.h"
#include "cmd/plugin/secret/common/transport.h"
#include "cmd/plugin/secret/common/validation.h"
#include "platform/text/text.h"
#include "platform/yaml/scalar.h"
#include "pluginruntime/log/log.h"

namespace secret {

namespace log = pluginruntime::log;
using platform::Result;
using platform::http::Response;

namespace {

// A PUT may create the object it names, and then 201 is a success too, but only for kinds that
// allow it: with success 200, code 201 passes when also_created is true and fails when it is
// false.
bool Succeeded(int code, int success, bool also_created) {
  return code == success || (also_created && code == 201);
}

// Prints the success or failure-status line (with the service's reason under it when it gives
// one), traces the response and closes its body. A refused change is a failure the user has
// already been shown: the command ends with exit status 1 and no second error line.
Result<void> ReportOutcome(std::string_view handler, std::string_view verb_past,
                           std::string_view verb, const ObjectKind& kind, Response& response,
                           bool success, const std::string& name,
                           const NamespaceAndEndpoint& where) {
  // Set only on failure. The text is needed twice, for the printed line and for the returned
  // error, so it is moved out only in the last step.
  std::optional<std::string> failure;
  if (success) {
    // The name may come straight from a user's file, so control characters are escaped before it
    // reaches the terminal.
    log::Outputf("{} '{}' is {} successfully.\n", kind.title, platform::text::EscapeControls(name),
                 verb_past);
  } else {
    failure = StatusFailure(fmt::format("failed to {} {}", verb, kind.noun), response);
    log::Errorf("{}{}", *failure, FailureDetails(response, where));
  }
  // The failure details and this dump both take the response, so the body is closed only after
  // them.
  log::V(9)->Outputf("[{}] response: {}", handler, response.Dump());
  response.body.Close();
  if (failure) return platform::Fail(platform::Error::Reported(std::move(*failure)));
  return {};
}

// A change ready to go: what create or update sends, and the name its messages show.
struct Change {
  // For a create this is only shown in messages; for an update it also becomes the last part of
  // the URL.
  std::string name;
  std::string body;
  bool read_standard_input = false;  // the body came from standard input: no credential plugin
                                     // may read it
};

RequestOptions SendingOptions(const Change& change) {
  return {.standard_input_in_use = change.read_standard_input};
}

// Expects the URL of the collection, already traced by the caller, because a create names its
// object in the body alone.
Result<void> Create(const std::string& handler, const ObjectKind& kind,
                    const NamespaceAndEndpoint& where, const std::string& url, Change change,
                    const ChangeOptions& options) {
  if (options.dry_run)
    return PrintPreview(kind, options, "created", change.name, change.body, /*first=*/true);
  // Only the body is given away here. The name and the standard input flag stay usable, and the
  // name is needed again for the report below.
  auto response = Send("POST", url, std::move(change.body), where,
                       fmt::format("failed to create {}", kind.noun), SendingOptions(change));
  if (!response) return platform::Fail(response.error());
  // Only 201 counts as created; a 200 answer to the POST is reported as a failure.
  return ReportOutcome(handler, "created", "create", kind, *response, response->status_code == 201,
                       change.name, where);
}

// Unlike Create, this builds and traces its own URL, since the address depends on the name in the
// change. Callers pass a name that is fit to stand in a URL path.
Result<void> Update(const std::string& handler, const ObjectKind& kind,
                    const NamespaceAndEndpoint& where, Change change,
                    const ChangeOptions& options) {
  std::string url = ResourceURL(where.endpoint, where.namespace_name, kind.resource,
                                std::string_view(change.name));
  // Traced ahead of the dry run check, so a verbose dry run also shows the URL that would be used.
  TraceRequest(handler, kind, where, url);
  if (options.dry_run)
    return PrintPreview(kind, options, "updated", change.name, change.body, /*first=*/true);
  auto response = Send("PUT", url, std::move(change.body), where,
                       fmt::format("failed to update {}", kind.noun), SendingOptions(change));
  if (!response) return platform::Fail(response.error());
  return ReportOutcome(handler, "updated", "update", kind, *response,
                       Succeeded(response->status_code, 200, kind.update_accepts_created),
                       change.name, where);
}

}  // namespace

// Document selects the DocumentOps that load, check and name the object, so one body serves
// several kinds. The steps stop at the first failure, and nothing is sent until the document has
// passed its checks.
template <class Document>
Result<void> CreateObject(const ObjectKind& kind, const std::string& file_path,
                          const ChangeOptions& options) {
  using Ops = DocumentOps<Document>;
  const std::string handler = HandlerName("create", kind);
  log::V(9)->Outputf("[{}] file path: {}", handler, file_path);
  auto where = ResolveContext();
  if (!where) return platform::Fail(where.error());
  // The collection URL does not contain the object's name, so it can be built and traced before
  // the file is read.
  std::string url = ResourceURL(where->endpoint, where->namespace_name, kind.resource);
  TraceRequest(handler, kind, *where, url);
  auto loaded = Ops::Load(file_path);
  if (!loaded)
    return LogAndWrap("failed to load the request body from the yaml file", loaded.error());
  // The check also gets the namespace of the resolved context, which is why the context has to be
  // resolved first. Its error is returned as it is, without the wrapping a load failure gets.
  if (auto valid = Ops::Validate(loaded->document, where->namespace_name); !valid) return valid;
  // ShownName yields a plain string and cannot stop the command, unlike the Name call in
  // UpdateObject, because here the name only appears in messages.
  return Create(
      handler, kind, *where, url,
      {Ops::ShownName(loaded->document), std::move(loaded->body), loaded->read_standard_input},
      options);
}

template <class Document>
Result<void> UpdateObject(const ObjectKind& kind, const std::string& file_path,
                          const ChangeOptions& options) {
  using Ops = DocumentOps<Document>;
  const std::string handler = HandlerName("update", kind);
  log::V(9)->Outputf("[{}] file path: {}", handler, file_path);
  auto where = ResolveContext();
  if (!where) return platform::Fail(where.error());
  // The URL ends with the document's name, so the document is read and checked first.
  auto loaded = Ops::Load(file_path);
  if (!loaded)
    return LogAndWrap("failed to load the request body from the yaml file", loaded.error());
  if (auto valid = Ops::Validate(loaded->document, where->namespace_name); !valid) return valid;
  // An update cannot go on without a usable name, so a failure to get one ends the command here.
  auto name = Ops::Name(loaded->document);
  if (!name) return platform::Fail(name.error());
  // The name becomes a path segment of the PUT URL, so it must pass the URL check before Update
  // builds that URL.
  if (auto valid = ValidateURLName(kind.noun, *name); !valid) return valid;
  return Update(handler, kind, *where,
                {std::move(*name), std::move(loaded->body), loaded->read_standard_input}, options);
}

// Follows the order of CreateObject, but the document is made from the flag values instead of
// being loaded. A preparation error is returned without the file-loading message.
Result<void> CreateSecretFromValues(const std::string& name, const SecretValueFlags& values,
                                    const ChangeOptions& options) {
  const std::string handler = HandlerName("create", kSecretKind);
  log::V(9)->Outputf("[{}] name: {}", handler, name);
  auto where = ResolveContext();
  if (!where) return platform::Fail(where.error());
  std::string url = ResourceURL(where->endpoint, where->namespace_name, kSecretKind.resource);
  TraceRequest(handler, kSecretKind, *where, url);
  auto prepared = PrepareSecretFromValues(name, values);
  if (!prepared) return platform::Fail(prepared.error());
  // The third member of Change is left out, so read_standard_input keeps its default of false.
  return Create(handler, kSecretKind, *where, url, {prepared->name, std::move(prepared->body)},
                options);
}

// Leaves the URL and its trace to Update, which builds them from the name in the prepared document
// rather than from the argument.
Result<void> UpdateSecretFromValues(const std::string& name, const SecretValueFlags& values,
                                    const ChangeOptions& options) {
  const std::string handler = HandlerName("update", kSecretKind);
  log::V(9)->Outputf("[{}] name: {}", handler, name);
  auto where = ResolveContext();
  if (!where) return platform::Fail(where.error());
  auto prepared = PrepareSecretFromValues(name, values);
  if (!prepared) return platform::Fail(prepared.error());
  return Update(handler, kSecretKind, *where, {prepared->name, std::move(prepared->body)}, options);
}

// Takes the documents by value because their bodies are moved out while sending. The caller has
// already resolved the context and prepared the documents.
Result<void> ApplyDocuments(const ObjectKind& kind, const NamespaceAndEndpoint& where,
                            std::vector<PreparedDocument> documents, const ChangeOptions& options) {
  const std::string handler = HandlerName("apply", kind);
  if (options.dry_run) {
    for (std::size_t i = 0; i < documents.size(); ++i) {
      // Only the first document is flagged as first, so that PrintPreview can tell the start of
      // the output from what follows. A failed preview ends the loop.
      if (auto shown = PrintPreview(kind, options, "created or updated", documents[i].name,
                                    documents[i].body, i == 0);
          !shown)
        return shown;
    }
    return {};
  }
  // Counts documents refused by the service. With three documents answered 201, then 409 followed
  // by 200 on the PUT, then 403, it ends at 1 and the command fails with "1 of 3 documents
  // refused".
  std::size_t refused = 0;
  for (PreparedDocument& document : documents) {
    const RequestOptions sending{.standard_input_in_use = document.read_standard_input};
    const std::string collection = ResourceURL(where.endpoint, where.namespace_name, kind.resource);
    TraceRequest(handler, kind, where, collection);
    // The body is not moved here, because a 409 answer means the same body has to be sent again
    // with PUT.
    auto created = Send("POST", collection, document.body, where,
                        fmt::format("failed to create {}", kind.noun), sending);
    // Returning here leaves the documents already sent in place on the server, and the count of
    // refused ones is not reported.
    if (!created) return platform::Fail(created.error());
    Result<void> outcome;
    if (created->status_code == 409) {
      // The Kubernetes answer for an object that exists: replace it instead.
      log::V(9)->Outputf("[{}] response: {}", handler, created->Dump());
      // ReportOutcome is not called for the 409, as it would print a failure, so this branch does
      // the tracing and closing itself.
      created->body.Close();
      const std::string item = ResourceURL(where.endpoint, where.namespace_name, kind.resource,
                                           std::string_view(document.name));
      TraceRequest(handler, kind, where, item);
      // This is the last use of the body, so it can be moved.
      auto updated = Send("PUT", item, std::move(document.body), where,
                          fmt::format("failed to update {}", kind.noun), sending);
      if (!updated) return platform::Fail(updated.error());
      // The outcome of the PUT alone decides whether the document counts as refused; the earlier
      // 409 does not.
      outcome = ReportOutcome(handler, "updated", "update", kind, *updated,
                              Succeeded(updated->status_code, 200, kind.update_accepts_created),
                              document.name, where);
    } else {
      outcome = ReportOutcome(handler, "created", "create", kind, *created,
                              created->status_code == 201, document.name, where);
    }
    if (!outcome) ++refused;  // its line is printed
  }
  if (refused > 0) {
    return platform::Fail(platform::Error::Reported(
        fmt::format("{} of {} documents refused", refused, documents.size())));
  }
  return {};
}

// The order matters: the name is checked before the user is asked anything, and the question comes
// before the context is resolved or a request is sent.
Result<void> DeleteObject(const ObjectKind& kind, const std::string& name, bool confirmed,
                          std::istream& in, bool dry_run, bool ignore_not_found) {
  const std::string handler = HandlerName("delete", kind);
  log::V(9)->Outputf("[{}] delete the {}: {}", handler, kind.noun, name);
  if (auto valid = ValidateURLName(kind.noun, name); !valid) return valid;
  // A dry run deletes nothing, so it needs no answer and does not read from the input.
  if (!confirmed && !dry_run) {
    auto answer = Confirm(
        fmt::format("Are you sure you want to delete the {} '{}'? [y/N]: ", kind.noun, name), in);
    if (!answer) return platform::Fail(answer.error());
    // Declining is a normal end, so the command succeeds without having sent anything.
    if (!*answer) return {};
  }
  auto where = ResolveContext();
  if (!where) return platform::Fail(where.error());
  std::string url =
      ResourceURL(where->endpoint, where->namespace_name, kind.resource, std::string_view(name));
  TraceRequest(handler, kind, *where, url);
  // A deletion has no document, hence the empty body in the preview and in the request below.
  if (dry_run) return PrintPreview(kind, {.dry_run = true}, "deleted", name, "", /*first=*/true);
  auto response = Send("DELETE", url, "", *where, fmt::format("failed to delete {}", kind.noun));
  if (!response) return platform::Fail(response.error());
  // An object that is not there is what the deletion was for (a 404, as API servers answer for
  // it).
  if (ignore_not_found && response->status_code == 404) {
    // The status text goes only to the verbose log. This path skips ReportOutcome, so it must
    // close the body itself before returning success.
    log::V(4)->Infof("{}: ignored, as --ignore-not-found asks",
                     StatusFailure(fmt::format("failed to delete {}", kind.noun), *response));
    log::V(9)->Outputf("[{}] response: {}", handler, response->Dump());
    response->body.Close();
    return {};
  }
  // Without ignore_not_found a 404 arrives here and is reported as a failure like any status other
  // than 200.
  return ReportOutcome(handler, "deleted", "delete", kind, *response, response->status_code == 200,
                       name, *where);
}

// The templates are defined in this source file and only declared in the header, so the document
// types other files use must be instantiated here. A new document type needs a line for create and
// one for update, or linking fails.
template Result<void> CreateObject<SecretStorePolicyYAML>(const ObjectKind&, const std::string&,
                                                          const ChangeOptions&);
template Result<void> CreateObject<SecretStoreRoleYAML>(const ObjectKind&, const std::string&,
                                                        const ChangeOptions&);
template Result<void> CreateObject<SecretYAML>(const ObjectKind&, const std::string&,
                                               const ChangeOptions&);
template Result<void> UpdateObject<SecretStorePolicyYAML>(const ObjectKind&, const std::string&,
                                                          const ChangeOptions&);
template Result<void> UpdateObject<SecretStoreRoleYAML>(const ObjectKind&, const std::string&,
                                                        const ChangeOptions&);
template Result<void> UpdateObject<SecretYAML>(const ObjectKind&, const std::string&,
                                               const ChangeOptions&);

}  // namespace secret
