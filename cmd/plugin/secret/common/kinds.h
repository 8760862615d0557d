// The three kinds of object the plugin manages and the words that differ between them.
#pragma once

#include <string>
#include <string_view>

#include "platform/yaml/layout.h"

namespace secret {

// The service's three resources.
inline constexpr std::string_view kPolicyResource = "secretstorepolicies";
inline constexpr std::string_view kRoleResource = "secretstoreroles";
inline constexpr std::string_view kSecretResource = "keyvaluesecrets";

struct ObjectKind {
  std::string_view title;         // "Policy": success messages and handler names
  std::string_view noun;          // "policy": failure texts and prompts
  std::string_view plural_title;  // "Policies": the list handler's name
  std::string_view list_noun;     // "policies": the list handler's entry trace
  std::string_view list_failure;  // "failed to list policies"
  std::string_view resource;      // the service's resource word
  std::string_view url_label;     // last label of the level-5 request trace
  platform::yaml::Layout layout;  // YAML layout of get and list
  bool update_accepts_created;    // whether update also succeeds on 201
};

inline constexpr ObjectKind kPolicyKind{
    .title = "Policy",
    .noun = "policy",
    .plural_title = "Policies",
    .list_noun = "policies",
    .list_failure = "failed to list policies",
    .resource = kPolicyResource,
    .url_label = "url",
    .layout = platform::yaml::Layout::Wide,
    .update_accepts_created = true,
};
inline constexpr ObjectKind kRoleKind{
    .title = "Role",
    .noun = "role",
    .plural_title = "Roles",
    .list_noun = "roles",
    .list_failure = "failed to list roles",
    .resource = kRoleResource,
    .url_label = "url",
    .layout = platform::yaml::Layout::Wide,
    .update_accepts_created = true,
};
inline constexpr ObjectKind kSecretKind{
    .title = "Secret",
    .noun = "secret",
    .plural_title = "Secrets",
    .list_noun = "secrets",
    .list_failure = "failed to list secret",
    .resource = kSecretResource,
    .url_label = "secretUrl",
    .layout = platform::yaml::Layout::Compact,
    .update_accepts_created = false,
};

// The handler's name as its traces show it: "createPolicy", "listRoles", ...
inline std::string HandlerName(std::string_view verb, const ObjectKind& kind) {
  return std::string(verb) + std::string(verb == "list" ? kind.plural_title : kind.title);
}

}  // namespace secret
