#include "cmd/plugin/secret/common/documents.h"

#include <algorithm>
#include <concepts>
#include <iterator>
#include <map>
#include <string>
#include <utility>

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "cmd/plugin/secret/common/logged_failure.h"
#include "platform/json/exact_integer.h"
#include "platform/json/members.h"
#include "platform/json/writer.h"
#include "platform/sys/files.h"
#include "platform/text/text.h"
#include "platform/yaml/decode.h"
#include "platform/yaml/scalar.h"
#include "platform/yaml/to_json.h"
#include "pluginruntime/log/log.h"

namespace secret {
namespace {

namespace log = pluginruntime::log;
using JSON = nlohmann::ordered_json;
using platform::Fail;
using platform::json::AppendMember;
using platform::yaml::Node;
using platform::yaml::Record;
using platform::yaml::ScalarType;

constexpr std::string_view kEncodeFailed = "failed to encode request body to JSON";
constexpr std::size_t kMaxUnknownFieldWarnings = 10;

template <class T>
concept OmitsEmptyFields = requires(std::string_view key) {
  { T::OmitWhenEmpty(key) } -> std::same_as<bool>;
};

JSON ScalarJSON(const Node& node) {
  platform::yaml::ScalarValue value = platform::yaml::ResolveScalar(node);
  switch (value.type) {
    case ScalarType::Null: return nullptr;
    case ScalarType::Bool: return value.boolean;
    case ScalarType::Int: return value.integer;
    case ScalarType::Uint: return value.unsigned_integer;
    case ScalarType::BigInt: return platform::json::ExactInteger<JSON>(value.text);
    case ScalarType::Float: return value.floating;
    case ScalarType::Timestamp:
    case ScalarType::String: break;
  }
  return std::move(value.text);
}

// The key's text when it reads as text. JSON objects have text keys only, so an integer, null,
// boolean, time or collection key cannot be sent. The key itself stays out of the message: it is
// part of the secret's content.
Result<std::string> MappingKey(const Node& key) {
  if (key.IsScalar()) {
    platform::yaml::ScalarValue value = platform::yaml::ResolveScalar(key);
    if (value.type == ScalarType::String) return std::move(value.text);
  }
  return Fail(
      fmt::format("line {}, column {}: unsupported mapping key of type {}: keys must be text",
                  key.line, key.column, key.ShapeName()));
}

// A free YAML value as JSON: mappings become objects with keys in byte order (a document with a
// duplicate key never gets here), sequences arrays, scalars their resolved type.
Result<JSON> NodeJSON(const Node& node) {
  return platform::yaml::ToJSON<JSON>(node, {.scalar = ScalarJSON, .key = MappingKey});
}

// Typed documents as JSON, in the order their records list their fields.
Result<JSON> Encode(const std::string& text);
Result<JSON> Encode(const Node& node);
template <class T>
Result<JSON> Encode(std::optional<T>& value);
template <class T>
Result<JSON> Encode(std::vector<T>& items);
template <class T>
Result<JSON> Encode(std::map<std::string, T>& entries);
template <Record T>
Result<JSON> Encode(T& record);

Result<JSON> Encode(const std::string& text) { return JSON(text); }

Result<JSON> Encode(const Node& node) { return NodeJSON(node); }

template <class T>
Result<JSON> Encode(std::optional<T>& value) {
  if (!value) return JSON(nullptr);
  return Encode(*value);
}

template <class T>
Result<JSON> Encode(std::vector<T>& items) {
  JSON array = JSON::array();
  for (T& item : items) {
    auto value = Encode(item);
    if (!value) return value;
    array.push_back(std::move(*value));
  }
  return array;
}

// The top level of a free mapping: std::map already holds its keys in byte order.
template <class T>
Result<JSON> Encode(std::map<std::string, T>& entries) {
  JSON object = JSON::object();
  for (auto& [key, item] : entries) {
    auto value = Encode(item);
    if (!value) return value;
    AppendMember(object, key, std::move(*value));
  }
  return object;
}

template <Record T>
Result<JSON> Encode(T& record) {
  JSON object = JSON::object();
  Result<void> status;
  auto visit = [&](std::string_view key, auto& member) {
    if (!status) return;
    if constexpr (OmitsEmptyFields<T>) {
      if constexpr (std::same_as<std::remove_cvref_t<decltype(member)>, std::string>) {
        if (member.empty() && T::OmitWhenEmpty(key)) return;
      }
    }
    auto value = Encode(member);
    if (!value) {
      status = Fail(value.error());
      return;
    }
    AppendMember(object, std::string(key), std::move(*value));
  };
  record.Fields(visit);
  if (!status) return Fail(status.error());
  return object;
}

template <class Document>
Result<std::string> EncodeBody(Document& document) {
  auto value = Encode(document);
  if (!value) return Fail(value.error());
  return platform::json::Write(*value, {.indent = false});
}

// Members that documents read back from the service carry and that the service sets itself; a
// file made by `get -o yaml` goes back through update without a word about them.
bool IsServiceMember(std::string_view path) {
  static constexpr std::string_view kTop[] = {"apiVersion", "kind", "status"};
  static constexpr std::string_view kMetadata[] = {"uid",
                                                   "resourceVersion",
                                                   "generation",
                                                   "creationTimestamp",
                                                   "deletionTimestamp",
                                                   "deletionGracePeriodSeconds",
                                                   "managedFields",
                                                   "selfLink",
                                                   "namespace",
                                                   "labels",
                                                   "annotations",
                                                   "ownerReferences",
                                                   "finalizers"};
  for (std::string_view member : kTop) {
    if (path == member) return true;
  }
  if (!path.starts_with("metadata.")) return false;
  path.remove_prefix(std::string_view("metadata.").size());
  for (std::string_view member : kMetadata) {
    if (path == member) return true;
  }
  return false;
}

// Fields the document's kind does not have are not sent; a warning for each (the first
// kMaxUnknownFieldWarnings, then their count) shows a typo before the request goes out.
template <class Document>
void WarnUnknownFields(const Node& node, std::string_view shown) {
  std::vector<platform::yaml::UnknownKey> unknown;
  platform::yaml::FindUnknownKeys<Document>(node, unknown);
  std::erase_if(unknown, [](const auto& key) { return IsServiceMember(key.path); });
  std::stable_sort(unknown.begin(), unknown.end(),
                   [](const auto& a, const auto& b) { return a.line < b.line; });
  const auto& logger = log::DefaultLogger();
  for (std::size_t i = 0; i < unknown.size() && i < kMaxUnknownFieldWarnings; ++i) {
    logger.Warningf("unknown field {} in {} line {} is ignored",
                    platform::text::Quote(unknown[i].path), shown, unknown[i].line);
  }
  if (unknown.size() > kMaxUnknownFieldWarnings) {
    logger.Warningf("{} further unknown fields in {} are ignored",
                    unknown.size() - kMaxUnknownFieldWarnings, shown);
  }
}

std::unexpected<platform::Error> ParseFailure(std::string_view shown,
                                              const platform::Error& cause) {
  return LogAndWrap(fmt::format("failed to parse YAML file {}", shown), cause);
}

// A document states its kind or leaves it out: one that names another kind (another of ours, or
// a misspelt one) is not what the command sends, and the service would store it as this kind.
template <class Document>
Result<void> CheckKind(const Node& root, std::string_view shown) {
  if (!root.IsMapping()) return {};
  const Node* kind = root.Find("kind");
  if (kind == nullptr || !kind->IsScalar() || kind->IsNull() || kind->value.empty() ||
      kind->value == Document::kKind) {
    return {};
  }
  return LogAndFail(fmt::format("{} holds a {} document, not a {}", shown,
                                platform::text::Quote(kind->value),
                                platform::text::Quote(Document::kKind)));
}

// A key given twice would lose what its first value says (a deny rule, say) without a word. Only
// a field of the document's kind is named: a secret's own keys are its content.
platform::Error DuplicateKeyError(const platform::yaml::DuplicateKey& duplicate) {
  const std::string named =
      duplicate.field ? fmt::format(" {}", platform::text::Quote(duplicate.key->value)) : "";
  return platform::Error(fmt::format("yaml: line {}, column {}: duplicate key{} (first at line {})",
                                     duplicate.key->line, duplicate.key->column, named,
                                     duplicate.first->line));
}

}  // namespace

std::optional<std::string> SecretYAML::Name() const {
  if (!metadata) return std::nullopt;
  auto entry = metadata->find("name");
  if (entry == metadata->end() || !entry->second.IsScalar()) return std::nullopt;
  platform::yaml::ScalarValue value = platform::yaml::ResolveScalar(entry->second);
  if (value.type != ScalarType::String) return std::nullopt;
  return std::move(value.text);
}

namespace {

// A request file's text, and how messages name it.
struct RequestText {
  std::string content;
  std::string shown;
  bool from_input = false;
};

Result<RequestText> ReadRequestText(const std::string& path) {
  log::V(9)->Outputf("[LoadYAMLs] yamlFilePath: {}", path);
  // "-" is standard input; a file of that name is reachable as "./-".
  RequestText text;
  text.from_input = path == kStandardInputPath;
  text.shown = text.from_input ? std::string(kStandardInputName) : path;
  auto content = text.from_input ? platform::sys::ReadStandardInput(kMaxRequestFileBytes)
                                 : platform::sys::ReadFile(path, kMaxRequestFileBytes);
  if (!content)
    return LogAndWrap(fmt::format("failed to read YAML file {}", text.shown), content.error());
  text.content = std::move(*content);
  return text;
}

// One document's root, checked, decoded and encoded; `shown` names it in messages.
template <class Document>
Result<LoadedDocument<Document>> LoadRoot(const Node& root, const std::string& shown,
                                          bool from_input) {
  if (auto duplicate = platform::yaml::FindDuplicateKey<Document>(root)) {
    return ParseFailure(shown, DuplicateKeyError(*duplicate));
  }
  if (auto kind = CheckKind<Document>(root, shown); !kind) return Fail(kind.error());
  LoadedDocument<Document> loaded;
  // The document took standard input: a credential plugin must not wait on it.
  loaded.read_standard_input = from_input;
  loaded.shown = shown;
  if (auto decoded = platform::yaml::Decode(root, loaded.document); !decoded) {
    return ParseFailure(shown, decoded.error());
  }
  WarnUnknownFields<Document>(root, shown);

  auto body = EncodeBody(loaded.document);
  if (!body) return LogAndWrap(kEncodeFailed, body.error());
  loaded.body = std::move(*body);

  // The body may hold secrets: only its size is traced.
  log::V(9)->Outputf("[LoadYAMLs] response: []byte{{len={}}}", loaded.body.size());
  return loaded;
}

}  // namespace

template <class Document>
Result<LoadedDocument<Document>> LoadYAMLs(const std::string& path) {
  auto text = ReadRequestText(path);
  if (!text) return Fail(text.error());
  const std::string& shown = text->shown;
  auto read = platform::yaml::ReadFirstDocument(text->content);
  if (!read) return ParseFailure(shown, read.error());
  if (!read->root) return LogAndFail(fmt::format("{} holds no document", shown));
  if (read->more) {
    log::DefaultLogger().Warningf("{} holds more than one document; only the first is sent", shown);
  }
  text->content = std::string();  // the node tree and the body are enough from here on
  return LoadRoot<Document>(*read->root, shown, text->from_input);
}

template <class Document>
Result<std::vector<LoadedDocument<Document>>> LoadAllYAMLs(const std::string& path) {
  auto text = ReadRequestText(path);
  if (!text) return Fail(text.error());
  auto read = platform::yaml::ReadAllDocuments(text->content);
  if (!read) return ParseFailure(text->shown, read.error());
  if (read->empty()) return LogAndFail(fmt::format("{} holds no document", text->shown));
  text->content = std::string();
  std::vector<LoadedDocument<Document>> loaded;
  for (const platform::yaml::StreamDocument& document : *read) {
    auto one = LoadRoot<Document>(document.root,
                                  fmt::format("{} document {}", text->shown, document.number),
                                  text->from_input);
    if (!one) return Fail(one.error());
    one->file = text->shown;
    loaded.push_back(std::move(*one));
  }
  return loaded;
}

template Result<LoadedDocument<SecretStorePolicyYAML>> LoadYAMLs<SecretStorePolicyYAML>(
    const std::string& path);
template Result<LoadedDocument<SecretStoreRoleYAML>> LoadYAMLs<SecretStoreRoleYAML>(
    const std::string& path);
template Result<LoadedDocument<SecretYAML>> LoadYAMLs<SecretYAML>(const std::string& path);
template Result<std::vector<LoadedDocument<SecretStorePolicyYAML>>>
LoadAllYAMLs<SecretStorePolicyYAML>(const std::string& path);
template Result<std::vector<LoadedDocument<SecretStoreRoleYAML>>> LoadAllYAMLs<SecretStoreRoleYAML>(
    const std::string& path);
template Result<std::vector<LoadedDocument<SecretYAML>>> LoadAllYAMLs<SecretYAML>(
    const std::string& path);

Result<LoadedDocument<SecretStorePolicyYAML>> LoadPolicyYAML(const std::string& path) {
  return LoadYAMLs<SecretStorePolicyYAML>(path);
}

Result<LoadedDocument<SecretStoreRoleYAML>> LoadRoleYAML(const std::string& path) {
  return LoadYAMLs<SecretStoreRoleYAML>(path);
}

Result<LoadedDocument<SecretYAML>> LoadRequestPayload(const std::string& path) {
  return LoadYAMLs<SecretYAML>(path);
}

}  // namespace secret
