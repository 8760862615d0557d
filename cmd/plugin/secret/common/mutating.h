// The create, update and delete handlers of all three kinds: one request each, its outcome
// reported in one line. A failure status is reported but is no error (exit status 0); only
// failures before an answer arrives are errors.
#pragma once

#include <istream>
#include <string>

#include "cmd/plugin/secret/common/documents.h"
#include "cmd/plugin/secret/common/kinds.h"
#include "platform/errors/errors.h"

namespace secret {

// Document is SecretStorePolicyYAML, SecretStoreRoleYAML or SecretYAML.
template <class Document>
platform::Result<void> CreateObject(const ObjectKind& kind, const std::string& file_path);
template <class Document>
platform::Result<void> UpdateObject(const ObjectKind& kind, const std::string& file_path);

// Asks for confirmation on `in` unless `confirmed`; any answer but "y" or "Y" ends it silently.
// With `ignore_not_found`, a 404 answer prints nothing and is no failure.
platform::Result<void> DeleteObject(const ObjectKind& kind, const std::string& name, bool confirmed,
                                    std::istream& in, bool ignore_not_found = false);

}  // namespace secret
