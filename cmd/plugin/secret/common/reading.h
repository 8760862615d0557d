// The get and list handlers of all three kinds: one GET, the JSON answer parsed and printed as
// JSON, YAML or a one-column table of names. A failure status is an error here (exit status 1).
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "cmd/plugin/secret/common/kinds.h"
#include "platform/errors/errors.h"

namespace secret {

// Largest answer read; a bigger one fails with "failed to read response body".
inline constexpr std::size_t kMaxAnswerBytes = 256u << 20;

// Only "json" selects JSON; any other format prints YAML.
platform::Result<void> GetObject(const ObjectKind& kind, const std::string& name, const std::string& format);
// "json" and "yaml" select those forms; any other format prints the table of names.
platform::Result<void> ListObjects(const ObjectKind& kind, const std::string& format);

// The printed forms of a parsed answer (an object, or null for an empty answer).
platform::Result<std::string> JSONForm(const nlohmann::json& answer);
platform::Result<std::string> YAMLForm(const nlohmann::json& answer, const ObjectKind& kind);
// The names of a list answer's items in answer order; nullopt when `items` is missing or not an
// array; an error for an item without a text metadata.name.
platform::Result<std::optional<std::vector<std::string>>> ItemNames(const nlohmann::json& answer);

}  // namespace secret
