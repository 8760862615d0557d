// The values of a key-value secret hidden from a diff, its keys left to show what changed.
#pragma once

#include <nlohmann/json_fwd.hpp>

namespace secret {

// Replaces every scalar under the `spec` member of both sides, at any depth, with a text:
// "***" where both sides hold the same value at the same place, "*** (before)" on the live side
// and "*** (after)" on the sent side where they hold different ones, and "***" where only one
// side has a value there (its line shows the change). Mappings are matched by key, sequences by
// position; where the two sides differ in shape, each side's scalars are "***". A null spec,
// and the members besides spec, are left as they are.
void MaskSecretValues(nlohmann::json& live, nlohmann::json& sent);

}  // namespace secret
