// The documents apply and diff send or compare: every document of every file, loaded and checked
// before the first request, or one key-value secret made from values.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cmd/plugin/secret/common/kinds.h"
#include "cmd/plugin/secret/common/secret_values.h"
#include "platform/errors/errors.h"

namespace secret {

struct PreparedDocument {
  std::string name;   // the object's name: its URL and its messages
  std::string body;   // exactly what create or update sends
  std::string file;   // the file as messages name it (diff's header)
  std::string shown;  // the document as messages name it: "FILE document N"
  bool read_standard_input = false;
};

// Loads every document of the files in order (LoadAllYAMLs) and checks each as create checks one
// (kind, validation against `ns`), with a name as update needs it (a secret's as text in
// metadata.name) that may go in a URL. Fails at the first fault, nothing sent:
//   failed to load the request body from the yaml file: <cause>   (as create)
//   FILE document N: policy validation failed: <cause>            (and the like)
//   FILE document N: secret name not found in metadata or invalid type
//   FILE document N: invalid policy name "..": a name may not be "." or ".."
//   FILE document 2 and FILE document 5 both name policy "team1-readers"
template <class Document>
platform::Result<std::vector<PreparedDocument>> PrepareDocuments(
    const ObjectKind& kind, const std::vector<std::string>& files, std::string_view ns);

// The one document of `NAME --from-literal ...`: the name checked as a URL name, the values read
// (secret_values.h). `shown` names it in messages and diff's header.
platform::Result<PreparedDocument> PrepareSecretFromValues(const std::string& name,
                                                           const SecretValueFlags& values);

}  // namespace secret
