// The create, update, apply and delete handlers of all three kinds: one request each (apply: one
// or two a document), its outcome reported in one line. A failure status is reported and ends
// the command with exit status 1 and no further line. With a dry run nothing is sent: the line
// says what would be done, or the documents are printed as they would be sent (change_options.h).
#pragma once

#include <istream>
#include <string>
#include <vector>

#include "cmd/plugin/secret/common/change_options.h"
#include "cmd/plugin/secret/common/documents.h"
#include "cmd/plugin/secret/common/kinds.h"
#include "cmd/plugin/secret/common/prepared_documents.h"
#include "cmd/plugin/secret/common/secret_values.h"
#include "cmd/plugin/secret/common/transport.h"
#include "platform/errors/errors.h"

namespace secret {

// Document is SecretStorePolicyYAML, SecretStoreRoleYAML or SecretYAML.
template <class Document>
platform::Result<void> CreateObject(const ObjectKind& kind, const std::string& file_path,
                                    const ChangeOptions& options = {});
template <class Document>
platform::Result<void> UpdateObject(const ObjectKind& kind, const std::string& file_path,
                                    const ChangeOptions& options = {});

// `create NAME --from-...` and `update NAME --from-...` of a key-value secret: the document made
// from the values (update replaces the whole spec).
platform::Result<void> CreateSecretFromValues(const std::string& name,
                                              const SecretValueFlags& values,
                                              const ChangeOptions& options);
platform::Result<void> UpdateSecretFromValues(const std::string& name,
                                              const SecretValueFlags& values,
                                              const ChangeOptions& options);

// Each document created (POST); where the service answers 409 Conflict, the object exists and is
// updated (PUT) instead. Each prints the line create or update prints; a refused document does
// not stop the others, and makes the command fail once all were sent. A request that gets no
// answer stops the command at once.
platform::Result<void> ApplyDocuments(const ObjectKind& kind, const NamespaceAndEndpoint& where,
                                      std::vector<PreparedDocument> documents,
                                      const ChangeOptions& options);

// Asks for confirmation on `in` unless `confirmed` or a dry run; any answer but "y" or "Y" ends
// it silently. With `ignore_not_found`, a 404 answer prints nothing and is no failure.
platform::Result<void> DeleteObject(const ObjectKind& kind, const std::string& name, bool confirmed,
                                    std::istream& in, bool dry_run = false,
                                    bool ignore_not_found = false);

}  // namespace secret
