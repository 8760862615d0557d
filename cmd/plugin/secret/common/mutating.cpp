#include "cmd/plugin/secret/common/mutating.h"

#include <fmt/format.h>

#include "cmd/plugin/secret/common/confirm.h"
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

// What differs between the three documents.
template <class Document>
struct DocumentOps;

template <>
struct DocumentOps<SecretStorePolicyYAML> {
  static auto Load(const std::string& path) { return LoadPolicyYAML(path); }
  static Result<void> Validate(const SecretStorePolicyYAML& document, std::string_view ns) {
    auto valid = document.ValidatePolicy(ns);
    if (!valid) return LogAndWrap("policy validation failed", valid.error());
    return {};
  }
  static Result<std::string> Name(const SecretStorePolicyYAML& document) {
    return document.metadata.name;
  }
  static std::string ShownName(const SecretStorePolicyYAML& document) {
    return document.metadata.name;
  }
};

template <>
struct DocumentOps<SecretStoreRoleYAML> {
  static auto Load(const std::string& path) { return LoadRoleYAML(path); }
  static Result<void> Validate(const SecretStoreRoleYAML& document, std::string_view ns) {
    auto valid = document.ValidateRole(ns);
    if (!valid) return LogAndWrap("role validation failed", valid.error());
    return {};
  }
  static Result<std::string> Name(const SecretStoreRoleYAML& document) {
    return document.metadata.name;
  }
  static std::string ShownName(const SecretStoreRoleYAML& document) {
    return document.metadata.name;
  }
};

// Key-value secrets are not validated; their name is whatever metadata holds under "name".
template <>
struct DocumentOps<SecretYAML> {
  static auto Load(const std::string& path) { return LoadRequestPayload(path); }
  static Result<void> Validate(const SecretYAML&, std::string_view) { return {}; }
  static Result<std::string> Name(const SecretYAML& document) {
    if (auto name = document.Name()) return *name;
    return LogAndFail("secret name not found in metadata or invalid type");
  }
  // Create sends the document whatever its name; the message then shows a scalar name as
  // written and nothing for a missing or structured one.
  static std::string ShownName(const SecretYAML& document) {
    if (auto name = document.Name()) return *name;
    if (document.metadata) {
      auto entry = document.metadata->find("name");
      if (entry != document.metadata->end() && entry->second.IsScalar() &&
          !entry->second.IsNull()) {
        return entry->second.value;
      }
    }
    return "";
  }
};

// A document read from standard input leaves it to nobody else.
template <class Document>
RequestOptions SendingOptions(const LoadedDocument<Document>& loaded) {
  return {.standard_input_in_use = loaded.read_standard_input};
}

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
  std::optional<std::string> failure;
  if (success) {
    log::Outputf("{} '{}' is {} successfully.\n", kind.title, platform::text::EscapeControls(name),
                 verb_past);
  } else {
    failure = StatusFailure(fmt::format("failed to {} {}", verb, kind.noun), response);
    log::Errorf("{}{}", *failure, FailureDetails(response, where));
  }
  log::V(9)->Outputf("[{}] response: {}", handler, response.Dump());
  response.body.Close();
  if (failure) return platform::Fail(platform::Error::Reported(std::move(*failure)));
  return {};
}

}  // namespace

template <class Document>
Result<void> CreateObject(const ObjectKind& kind, const std::string& file_path) {
  using Ops = DocumentOps<Document>;
  const std::string handler = HandlerName("create", kind);
  log::V(9)->Outputf("[{}] file path: {}", handler, file_path);
  auto where = ResolveContext();
  if (!where) return platform::Fail(where.error());
  std::string url = ResourceURL(where->endpoint, where->namespace_name, kind.resource);
  TraceRequest(handler, kind, *where, url);
  auto loaded = Ops::Load(file_path);
  if (!loaded)
    return LogAndWrap("failed to load the request body from the yaml file", loaded.error());
  if (auto valid = Ops::Validate(loaded->document, where->namespace_name); !valid) return valid;
  auto response = Send("POST", url, std::move(loaded->body), *where,
                       fmt::format("failed to create {}", kind.noun), SendingOptions(*loaded));
  if (!response) return platform::Fail(response.error());
  return ReportOutcome(handler, "created", "create", kind, *response, response->status_code == 201,
                       Ops::ShownName(loaded->document), *where);
}

template <class Document>
Result<void> UpdateObject(const ObjectKind& kind, const std::string& file_path) {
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
  auto name = Ops::Name(loaded->document);
  if (!name) return platform::Fail(name.error());
  if (auto valid = ValidateURLName(kind.noun, *name); !valid) return valid;
  std::string url =
      ResourceURL(where->endpoint, where->namespace_name, kind.resource, std::string_view(*name));
  TraceRequest(handler, kind, *where, url);
  auto response = Send("PUT", url, std::move(loaded->body), *where,
                       fmt::format("failed to update {}", kind.noun), SendingOptions(*loaded));
  if (!response) return platform::Fail(response.error());
  return ReportOutcome(handler, "updated", "update", kind, *response,
                       Succeeded(response->status_code, 200, kind.update_accepts_created), *name,
                       *where);
}

Result<void> DeleteObject(const ObjectKind& kind, const std::string& name, bool confirmed,
                          std::istream& in, bool ignore_not_found) {
  const std::string handler = HandlerName("delete", kind);
  log::V(9)->Outputf("[{}] delete the {}: {}", handler, kind.noun, name);
  if (auto valid = ValidateURLName(kind.noun, name); !valid) return valid;
  if (!confirmed) {
    auto answer = Confirm(
        fmt::format("Are you sure you want to delete the {} '{}'? [y/N]: ", kind.noun, name), in);
    if (!answer) return platform::Fail(answer.error());
    if (!*answer) return {};
  }
  auto where = ResolveContext();
  if (!where) return platform::Fail(where.error());
  std::string url =
      ResourceURL(where->endpoint, where->namespace_name, kind.resource, std::string_view(name));
  TraceRequest(handler, kind, *where, url);
  auto response = Send("DELETE", url, "", *where, fmt::format("failed to delete {}", kind.noun));
  if (!response) return platform::Fail(response.error());
  // An object that is not there is what the deletion was for (a 404, as API servers answer for
  // it).
  if (ignore_not_found && response->status_code == 404) {
    log::V(4)->Infof("{}: ignored, as --ignore-not-found asks",
                     StatusFailure(fmt::format("failed to delete {}", kind.noun), *response));
    log::V(9)->Outputf("[{}] response: {}", handler, response->Dump());
    response->body.Close();
    return {};
  }
  return ReportOutcome(handler, "deleted", "delete", kind, *response, response->status_code == 200,
                       name, *where);
}

template Result<void> CreateObject<SecretStorePolicyYAML>(const ObjectKind&, const std::string&);
template Result<void> CreateObject<SecretStoreRoleYAML>(const ObjectKind&, const std::string&);
template Result<void> CreateObject<SecretYAML>(const ObjectKind&, const std::string&);
template Result<void> UpdateObject<SecretStorePolicyYAML>(const ObjectKind&, const std::string&);
template Result<void> UpdateObject<SecretStoreRoleYAML>(const ObjectKind&, const std::string&);
template Result<void> UpdateObject<SecretYAML>(const ObjectKind&, const std::string&);

}  // namespace secret
