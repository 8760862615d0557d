// The three kinds of object the plugin manages and the words that differ between them.
#pragma once

#include <string>
#include <string_view>

#include "cmd/plugin/secret/common/transport.h"
#include "platform/yaml/emitter.h"

namespace secret {

struct ObjectKind {
  std::string_view title;        // "Policy": success messages and handler names
  std::string_view noun;         // "policy": failure texts and prompts
  std::string_view plural_title; // "Policies": the list handler's name
  std::string_view list_noun;    // "policies": the list handler's entry trace
  std::string_view list_failure; // "failed to list policies"
  std::string_view resource;     // the service's resource word
  std::string_view url_label;    // last label of the level-5 request trace
  platform::yaml::Layout layout; // YAML layout of get and list
  bool update_accepts_created;   // whether update also succeeds on 201
};

inline constexpr ObjectKind kPolicyKind{"Policy",   "policy", "Policies", "policies", "failed to list policies",
                                        kPolicyResource, "url", platform::yaml::Layout::Wide, true};
inline constexpr ObjectKind kRoleKind{"Role",    "role", "Roles", "roles", "failed to list roles",
                                      kRoleResource, "url", platform::yaml::Layout::Wide, true};
inline constexpr ObjectKind kSecretKind{"Secret",          "secret", "Secrets", "secrets", "failed to list secret",
                                        kSecretResource, "secretUrl", platform::yaml::Layout::Compact, false};

// The handler's name as its traces show it: "createPolicy", "listRoles", ...
inline std::string HandlerName(std::string_view verb, const ObjectKind& kind) {
  return std::string(verb) + std::string(verb == "list" ? kind.plural_title : kind.title);
}

}  // namespace secret
