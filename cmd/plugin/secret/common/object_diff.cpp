/*
 * Turns the body to be sent and an optional live object into unified diff text. Both sides go
 * through the same stages in a fixed order: the live side is trimmed to what the body gives, nulls
 * facing missing members are dropped, values are masked if asked, and only then is YAML written
 * and compared by line. Trimming and masking work on two local JSON copies, so the caller's
 * objects stay unchanged.
 */
#include "cmd/plugin/secret/common/object_diff.h"

#include <fmt/format.h>

#include "cmd/plugin/secret/common/secret_masking.h"
#include "platform/text/text.h"
#include "platform/text/unified_diff.h"
#include "platform/yaml/emitter.h"

namespace secret {
namespace {

using JSON = nlohmann::json;

// Drops, at every depth of mappings matched by key, a member that is null on one side and
// missing on the other.
void DropNullAgainstMissing(JSON& a, JSON& b) {
  // Lists are not entered, so a null inside a list element still counts as a difference.
  if (!a.is_object() || !b.is_object()) return;
  for (auto it = a.begin(); it != a.end();) {
    auto other = b.find(it.key());
    if (other == b.end() && it->is_null()) {
      it = a.erase(it);
      continue;
    }
    if (other != b.end()) DropNullAgainstMissing(*it, *other);
    ++it;
  }
  // The loop above already went down into the keys both sides share, so only keys that b alone
  // holds matter here.
  for (auto it = b.begin(); it != b.end();) {
    if (!a.contains(it.key()) && it->is_null()) {
      it = b.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace

void KeepComparedMembers(const JSON& sent, JSON& live_compared, JSON& sent_compared,
                         const std::optional<JSON>& live) {
  sent_compared = sent.is_object() ? sent : JSON::object();
  live_compared = JSON::object();
  if (live && live->is_object()) {
    for (const auto& [key, value] : sent_compared.items()) {
      auto found = live->find(key);
      if (found == live->end()) continue;
      // Other members are copied whole, so a non-null field that only the live `spec` has does
      // show as a difference.
      if (key != "metadata" || !value.is_object() || !found->is_object()) {
        live_compared[key] = *found;
        continue;
      }
      JSON metadata = JSON::object();
      for (const auto& field : value.items()) {
        if (auto given = found->find(field.key()); given != found->end())
          metadata[field.key()] = *given;
      }
      live_compared[key] = std::move(metadata);
    }
  }
  DropNullAgainstMissing(live_compared, sent_compared);
}

platform::Result<std::string> ObjectDiff(const ObjectDiffInput& input) {
  JSON live, sent;
  KeepComparedMembers(input.sent, live, sent, input.live);
  // Masking must come before Emit, or the plain values would reach the printed text. It takes both
  // sides together so that a changed value can still be told from an equal one.
  if (input.mask_values) MaskSecretValues(live, sent);
  std::string before;
  // With no live object `before` stays empty, not the YAML of an empty mapping, so the diff has no
  // old line to remove.
  if (input.live) {
    auto text = platform::yaml::Emit(live, input.layout);
    if (!text) return platform::Fail(text.error());
    before = std::move(*text);
  }
  auto after = platform::yaml::Emit(sent, input.layout);
  if (!after) return platform::Fail(after.error());
  const std::string hunks = platform::text::UnifiedDiff(before, *after);
  if (hunks.empty()) return std::string();
  const std::string name = platform::text::EscapeControls(input.name);
  return fmt::format("--- live/{}\n+++ {}/{}\n{}", name, platform::text::EscapeControls(input.file),
                     name, hunks);
}

}  // namespace secret
