// Local checks of request documents before they are sent. The document checks themselves are
// operations of the documents (SecretStorePolicyYAML::ValidatePolicy,
// SecretStoreRoleYAML::ValidateRole, defined in validation.cpp); this header holds the name rule
// they share.
#pragma once

#include <string_view>

#include "cmd/plugin/secret/common/documents.h"
#include "platform/errors/errors.h"

namespace secret {

// A name belongs to the namespace when it begins with it (no separator needed, so "team10" and
// "team1" itself pass for "team1"), or when it is the namespace without one trailing "_". Byte
// for byte, case-sensitive, the name used as given.
platform::Result<void> ValidateName(std::string_view name, std::string_view ns);

// A name that enters a request URL as one path segment. An empty name would address the whole
// collection, and "." or ".." would address the collection or the namespace behind any proxy that
// normalises paths, so all three are refused, naming `what` ("policy", "namespace"):
// `invalid policy name "": a name may not be empty`, `... may not be "." or ".."`.
platform::Result<void> ValidateURLName(std::string_view what, std::string_view name);

}  // namespace secret
