// The diff handlers of all three kinds: each document against the live object of its name.
#pragma once

#include <vector>

#include "cmd/plugin/secret/common/kinds.h"
#include "cmd/plugin/secret/common/prepared_documents.h"
#include "cmd/plugin/secret/common/transport.h"
#include "platform/errors/errors.h"

namespace secret {

// Gets each document's live object (an answer 404 makes it new) and prints the unified diff of
// what create or update would send against it (object_diff.h); an unchanged object prints
// nothing. Key-value secrets have their values masked unless `show_values`. Succeeds when nothing
// differs; when something does, fails with a reported error that asks for exit status 1. Any
// failure (no answer, another status, an answer that is not an object, standard output lost) is
// an error of its own, after the diffs of the documents before it:
//   failed to get policy: 500 Internal Server Error     (as get words it, reason lines after it)
//   failed to parse response body: <cause>
platform::Result<void> DiffDocuments(const ObjectKind& kind, const NamespaceAndEndpoint& where,
                                     const std::vector<PreparedDocument>& documents,
                                     bool show_values);

}  // namespace secret
