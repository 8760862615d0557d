// What `diff` prints for one document: the object as it would be sent against the live object.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/errors/errors.h"
#include "platform/yaml/layout.h"

namespace secret {

struct ObjectDiffInput {
  std::string_view name;                      // the object's name, in both header lines
  std::string_view file;                      // the file it came from, as messages show it
  const nlohmann::json& sent;                 // the body that create or update would send
  const std::optional<nlohmann::json>& live;  // the service's object; nullopt when there is none
  platform::yaml::Layout layout;              // that of `get` for the kind
  bool mask_values = false;  // a key-value secret's values hidden (secret_masking.h)
};

// The members compared: those of the body, and of the live object the same top-level members,
// with `metadata` cut down to the keys the body's metadata gives (the service adds its own). A
// member absent on one side and null on the other, at any depth, counts as equal and is left
// out of both.
void KeepComparedMembers(const nlohmann::json& sent, nlohmann::json& live_compared,
                         nlohmann::json& sent_compared, const std::optional<nlohmann::json>& live);

// "--- live/NAME\n+++ FILE/NAME\n" and the hunks (three lines of context) of the two sides as
// YAML in the kind's layout; empty when they are equal. A new object's every line is added.
// Names and paths are shown with their control characters escaped. Fails only when a side cannot
// be written as YAML.
platform::Result<std::string> ObjectDiff(const ObjectDiffInput& input);

}  // namespace secret
