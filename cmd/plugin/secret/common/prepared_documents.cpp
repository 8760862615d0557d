/*
 * Builds the list of request bodies from YAML files, or a single one from values given as flags.
 * For files, each document passes validation, name lookup, the URL name check and a duplicate
 * check before it joins the result, and the first failure ends the whole run. The list is handed
 * back only at the end, so a caller gets every document or none. The flag path shares the URL name
 * check and yields the same struct.
 */
#include "cmd/plugin/secret/common/prepared_documents.h"

#include <map>

#include <fmt/format.h>

#include "cmd/plugin/secret/common/document_ops.h"
#include "cmd/plugin/secret/common/logged_failure.h"
#include "cmd/plugin/secret/common/validation.h"
#include "platform/text/text.h"

namespace secret {

using platform::Result;

namespace {

// "FILE document N: <cause>", logged at level 4.
std::unexpected<platform::Error> Within(const std::string& shown, const platform::Error& cause) {
  return LogAndWrap(shown, cause);
}

}  // namespace

template <class Document>
Result<std::vector<PreparedDocument>> PrepareDocuments(const ObjectKind& kind,
                                                       const std::vector<std::string>& files,
                                                       std::string_view ns) {
  using Ops = DocumentOps<Document>;
  // Local until the end: a fault in the last file discards the documents already gathered.
  std::vector<PreparedDocument> prepared;
  // Declared outside the file loop so that a name repeated in another file is caught as well as
  // one repeated in the same file.
  std::map<std::string, std::string> named;  // name -> the document that named it first
  for (const std::string& file : files) {
    auto loaded = LoadAllYAMLs<Document>(file);
    if (!loaded)
      return LogAndWrap("failed to load the request body from the yaml file", loaded.error());
    for (LoadedDocument<Document>& document : *loaded) {
      if (auto valid = Ops::Validate(document.document, ns); !valid)
        return Within(document.shown, valid.error());
      auto name = Ops::Name(document.document);
      if (!name) return Within(document.shown, name.error());
      if (auto valid = ValidateURLName(kind.noun, *name); !valid)
        return Within(document.shown, valid.error());
      // emplace leaves an existing entry as it is, so on a duplicate `first->second` still names
      // the earlier document. The key is a copy of the name, which is moved away only below.
      if (auto [first, added] = named.emplace(*name, document.shown); !added) {
        return LogAndFail(fmt::format("{} and {} both name {} {}", first->second, document.shown,
                                      kind.noun, platform::text::Quote(*name)));
      }
      // Moving is fine here because the checks and messages that need the name are done.
      prepared.push_back(PreparedDocument{.name = std::move(*name),
                                          .body = std::move(document.body),
                                          .file = document.file,
                                          .shown = document.shown,
                                          .read_standard_input = document.read_standard_input});
    }
  }
  return prepared;
}

// The template's body is in this source file, so other files can link only against the document
// types instantiated here; a new type needs its own entry.
template Result<std::vector<PreparedDocument>> PrepareDocuments<SecretStorePolicyYAML>(
    const ObjectKind&, const std::vector<std::string>&, std::string_view);
template Result<std::vector<PreparedDocument>> PrepareDocuments<SecretStoreRoleYAML>(
    const ObjectKind&, const std::vector<std::string>&, std::string_view);
template Result<std::vector<PreparedDocument>> PrepareDocuments<SecretYAML>(
    const ObjectKind&, const std::vector<std::string>&, std::string_view);

Result<PreparedDocument> PrepareSecretFromValues(const std::string& name,
                                                 const SecretValueFlags& values) {
  // The name is checked first, so a bad one fails before any value is read.
  if (auto valid = ValidateURLName(kSecretKind.noun, name); !valid)
    return platform::Fail(valid.error());
  auto read = ReadSecretValues(values);
  if (!read) return LogAndFail(read.error().text());
  auto body = SecretValuesBody(name, *read);
  if (!body) return LogAndWrap("failed to encode request body to JSON", body.error());
  // No file is behind this document, so `file` is empty and messages show the bare name.
  return PreparedDocument{.name = name, .body = std::move(*body), .file = "", .shown = name};
}

}  // namespace secret
