/*
 * Walks two JSON trees side by side and overwrites their scalars in place, so that equal, changed
 * and one-sided values can be told apart without being shown. The walk goes down as long as both
 * sides hold the same kind of container; where they part, each side is masked on its own.
 */
#include "cmd/plugin/secret/common/secret_masking.h"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace secret {
namespace {

using JSON = nlohmann::json;

constexpr const char* kMask = "***";

bool IsScalar(const JSON& value) { return !value.is_object() && !value.is_array(); }

void MaskAll(JSON& value) {
  if (value.is_object() || value.is_array()) {
    for (JSON& item : value) MaskAll(item);
  } else {
    value = kMask;
  }
}

// Either side may be missing (nullptr) at this place.
void MaskPair(JSON* live, JSON* sent) {
  if (live && sent && live->is_object() && sent->is_object()) {
    for (auto& [key, value] : live->items()) {
      auto other = sent->find(key);
      MaskPair(&value, other == sent->end() ? nullptr : &*other);
    }
    // Keys found on both sides are done already; masking them again would turn "*** (after)" into
    // "***".
    for (auto& [key, value] : sent->items())
      if (!live->contains(key)) MaskAll(value);
    return;
  }
  if (live && sent && live->is_array() && sent->is_array()) {
    const std::size_t common = std::min(live->size(), sent->size());
    for (std::size_t i = 0; i < live->size(); ++i)
      MaskPair(&(*live)[i], i < common ? &(*sent)[i] : nullptr);
    for (std::size_t i = common; i < sent->size(); ++i) MaskAll((*sent)[i]);
    return;
  }
  if (live && sent && IsScalar(*live) && IsScalar(*sent)) {
    // Compared before either side is overwritten, as the first assignment destroys a value. The
    // number 5432 and the text "5432" count as different.
    const bool same = *live == *sent;
    *live = same ? kMask : "*** (before)";
    *sent = same ? kMask : "*** (after)";
    return;
  }
  if (live) MaskAll(*live);
  if (sent) MaskAll(*sent);
}

// A side's spec, when it has one that holds anything: a null spec shows as it is.
JSON* Spec(JSON& side) {
  if (!side.is_object()) return nullptr;
  auto spec = side.find("spec");
  return spec == side.end() || spec->is_null() ? nullptr : &*spec;
}

}  // namespace

void MaskSecretValues(JSON& live, JSON& sent) { MaskPair(Spec(live), Spec(sent)); }

}  // namespace secret
