// What the handlers do differently for the three documents: loading, the local check, the name.
#pragma once

#include <string>
#include <string_view>

#include "cmd/plugin/secret/common/documents.h"
#include "cmd/plugin/secret/common/logged_failure.h"
#include "cmd/plugin/secret/common/validation.h"
#include "platform/errors/errors.h"

namespace secret {

// Load, Validate (failures logged and wrapped with "policy validation failed" and the like),
// Name (the name update puts in its URL), ShownName (the name create's message shows).
template <class Document>
struct DocumentOps;

// Policies and roles name themselves in metadata.name, a field of the kind.
template <class Document>
struct NamedDocumentOps {
  static platform::Result<std::string> Name(const Document& document) {
    return document.metadata.name;
  }
  static std::string ShownName(const Document& document) { return document.metadata.name; }
};

template <>
struct DocumentOps<SecretStorePolicyYAML> : NamedDocumentOps<SecretStorePolicyYAML> {
  static auto Load(const std::string& path) { return LoadPolicyYAML(path); }
  static platform::Result<void> Validate(const SecretStorePolicyYAML& document,
                                         std::string_view ns) {
    auto valid = document.ValidatePolicy(ns);
    if (!valid) return LogAndWrap("policy validation failed", valid.error());
    return {};
  }
};

template <>
struct DocumentOps<SecretStoreRoleYAML> : NamedDocumentOps<SecretStoreRoleYAML> {
  static auto Load(const std::string& path) { return LoadRoleYAML(path); }
  static platform::Result<void> Validate(const SecretStoreRoleYAML& document, std::string_view ns) {
    auto valid = document.ValidateRole(ns);
    if (!valid) return LogAndWrap("role validation failed", valid.error());
    return {};
  }
};

// Key-value secrets are not validated; their name is whatever metadata holds under "name".
template <>
struct DocumentOps<SecretYAML> {
  static auto Load(const std::string& path) { return LoadRequestPayload(path); }
  static platform::Result<void> Validate(const SecretYAML&, std::string_view) { return {}; }
  static platform::Result<std::string> Name(const SecretYAML& document) {
    if (auto name = document.Name()) return *name;
    return LogAndFail("secret name not found in metadata or invalid type");
  }
  // Create sends the document whatever its name; the message then shows a scalar name as
  // written and nothing for a missing or structured one.
  static std::string ShownName(const SecretYAML& document) {
    if (auto name = document.Name()) return *name;
    if (document.metadata) {
      auto entry = document.metadata->find("name");
      if (entry != document.metadata->end() && entry->second.IsScalar() &&
          !entry->second.IsNull()) {
        return entry->second.value;
      }
    }
    return "";
  }
};

}  // namespace secret
