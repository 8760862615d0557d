// Request documents: the YAML files that create and update read, decoded into typed documents and
// encoded, in the same pass, into the JSON body sent to the secret store service.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/errors/errors.h"
#include "platform/yaml/reader.h"

namespace secret {

using platform::Result;

// Records list their fields in the order the JSON body writes them. A list that the file does not
// give stays nullopt (written as null); an empty sequence is an empty list (written as []).

struct PolicyMetadata {
  std::string name;

  template <class V>
  void Fields(V& v) {
    v("name", name);
  }
};

struct PolicyPath {
  std::string path;
  std::optional<std::vector<std::string>> capabilities;

  template <class V>
  void Fields(V& v) {
    v("path", path);
    v("capabilities", capabilities);
  }
};

struct PolicySpec {
  std::optional<std::vector<PolicyPath>> paths;

  template <class V>
  void Fields(V& v) {
    v("paths", paths);
  }
};

struct SecretStorePolicyYAML {
  // The kind the service gives such documents.
  static constexpr std::string_view kKind = "SecretStorePolicy";

  std::string apiVersion;
  std::string kind;
  PolicyMetadata metadata;
  PolicySpec spec;

  template <class V>
  void Fields(V& v) {
    v("apiVersion", apiVersion);
    v("kind", kind);
    v("metadata", metadata);
    v("spec", spec);
  }

  // Checks the document against the namespace; the first failing check is the error.
  Result<void> ValidatePolicy(std::string_view ns) const;
};

struct RoleMetadata {
  std::string name;

  template <class V>
  void Fields(V& v) {
    v("name", name);
  }
};

struct SecretStoreRoleSpec {
  std::string name;
  std::optional<std::vector<std::string>> policies;
  std::optional<std::vector<std::string>> serviceAccounts;
  std::optional<std::vector<std::string>> namespaces;
  std::string ttl;

  template <class V>
  void Fields(V& v) {
    v("name", name);
    v("policies", policies);
    v("serviceAccounts", serviceAccounts);
    v("namespaces", namespaces);
    v("ttl", ttl);
  }

  // The service takes a missing ttl as its default, so an empty one is not sent at all.
  static bool OmitWhenEmpty(std::string_view key) { return key == "ttl"; }
};

struct SecretStoreRoleYAML {
  static constexpr std::string_view kKind = "SecretStoreRole";

  std::string apiVersion;
  std::string kind;
  RoleMetadata metadata;
  SecretStoreRoleSpec spec;

  template <class V>
  void Fields(V& v) {
    v("apiVersion", apiVersion);
    v("kind", kind);
    v("metadata", metadata);
    v("spec", spec);
  }

  // Checks the document's name against the namespace; the spec is the service's to judge.
  Result<void> ValidateRole(std::string_view ns) const;
};

// A free mapping: top-level keys as written, values kept as YAML nodes so that their scalar types
// are decided when the body is encoded. nullopt when the file does not give the mapping.
using FreeMapping = std::optional<std::map<std::string, platform::yaml::Node>>;

struct SecretYAML {
  // Read from the file only to refuse a document of another kind; never sent.
  static constexpr std::string_view kKind = "KeyValueSecret";

  FreeMapping metadata;
  FreeMapping spec;

  template <class V>
  void Fields(V& v) {
    v("metadata", metadata);
    v("spec", spec);
  }

  // The secret's name: the value under "name" in metadata when it is there and reads as text
  // (a quoted 42 is a name, a plain 42 or a null is not).
  std::optional<std::string> Name() const;
};

// What loading a request file gives: the typed document, the exact bytes to send, and whether
// they came from standard input (which then is no credential plugin's to read).
template <class Document>
struct LoadedDocument {
  Document document;
  std::string body;
  bool read_standard_input = false;
  std::string file;   // the file as messages name it (set by LoadAllYAMLs)
  std::string shown;  // the document as messages name it: the file, or "FILE document N"
};

// Largest request file read; anything bigger is refused before it is parsed.
inline constexpr std::uint64_t kMaxRequestFileBytes = 16u << 20;

// The path that names standard input, and how messages then name it.
inline constexpr std::string_view kStandardInputPath = "-";
inline constexpr std::string_view kStandardInputName = "standard input";

// Reads the YAML file at `path` ("-": standard input) into a Document and encodes it as the
// compact JSON body. Fields the Document does not have are ignored with a warning each, except
// the members the service itself sets (apiVersion, kind, status, metadata.uid and the like).
// The first document with content is the one read; a warning says so when more follow:
//   FILE holds more than one document; only the first is sent
// Errors besides those of reading, parsing and encoding (FILE as the messages show the path):
//   FILE holds no document
//   FILE holds a "SecretStorePolicy" document, not a "KeyValueSecret"
// the latter when `kind` is given, not empty, and not the document's own kind byte for byte; a
// document without `kind` is taken as the command's. A mapping that holds a key twice, at any
// depth, fails as a parse error (the key is named when it is a field of the document's kind):
//   yaml: line 9, column 3: duplicate key "paths" (first at line 6)
template <class Document>
Result<LoadedDocument<Document>> LoadYAMLs(const std::string& path);

extern template Result<LoadedDocument<SecretStorePolicyYAML>> LoadYAMLs<SecretStorePolicyYAML>(
    const std::string& path);
extern template Result<LoadedDocument<SecretStoreRoleYAML>> LoadYAMLs<SecretStoreRoleYAML>(
    const std::string& path);
extern template Result<LoadedDocument<SecretYAML>> LoadYAMLs<SecretYAML>(const std::string& path);

// Every document of the file with content, in order, each read, checked and encoded as LoadYAMLs
// reads the first; messages name each "FILE document N" (N its place in the file). A file with no
// document, and any document that fails, fail the whole read.
template <class Document>
Result<std::vector<LoadedDocument<Document>>> LoadAllYAMLs(const std::string& path);

extern template Result<std::vector<LoadedDocument<SecretStorePolicyYAML>>>
LoadAllYAMLs<SecretStorePolicyYAML>(const std::string& path);
extern template Result<std::vector<LoadedDocument<SecretStoreRoleYAML>>>
LoadAllYAMLs<SecretStoreRoleYAML>(const std::string& path);
extern template Result<std::vector<LoadedDocument<SecretYAML>>> LoadAllYAMLs<SecretYAML>(
    const std::string& path);

Result<LoadedDocument<SecretStorePolicyYAML>> LoadPolicyYAML(const std::string& path);
Result<LoadedDocument<SecretStoreRoleYAML>> LoadRoleYAML(const std::string& path);
Result<LoadedDocument<SecretYAML>> LoadRequestPayload(const std::string& path);

}  // namespace secret
