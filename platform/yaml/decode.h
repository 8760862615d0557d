// Typed decoding of a node tree into C++ records.
//
// A record lists its fields, in order, with a member template:
//
//   struct Metadata {
//     std::string name;
//     template <class V> void Fields(V& v) { v("name", name); }
//   };
//
// Field types: std::string (any scalar, as written), bool, integers, double, std::vector<T>,
// std::optional<T> (null or absent stays empty), std::map<std::string, T>, Node (kept as it is)
// records, and types that decode themselves with a member
// `Result<void> DecodeYAML(const Node&, std::string_view field)`. Keys a record does not list are
// ignored; a null leaves the field as it was; a value of the wrong shape is an error naming the
// line, the field and both shapes.
#pragma once

#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <fmt/format.h>

#include "platform/errors/errors.h"
#include "platform/yaml/reader.h"
#include "platform/yaml/scalar.h"

namespace platform::yaml {

// A record lists its fields to a visitor: `template <class V> void Fields(V& v) { v("name", name);
// }`. The probe stands in for a visitor to tell records from other field types.
struct FieldProbe {
  template <class F>
  void operator()(std::string_view, F&) {}
};

template <class T>
concept Record = requires(T& t, FieldProbe& probe) {
  t.Fields(probe);
};

namespace internal {

template <class T>
concept SelfDecoding = requires(T& t, const Node& node, std::string_view field) {
  { t.DecodeYAML(node, field) } -> std::same_as<Result<void>>;
};

template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsStringMap : std::false_type {};
template <class T>
struct IsStringMap<std::map<std::string, T>> : std::true_type {};

inline Error ShapeError(const Node& node, std::string_view field, std::string_view expected) {
  std::string where = field.empty() ? std::string() : fmt::format(" into field {}", field);
  return Error(fmt::format("yaml: line {}, column {}: cannot decode {}{}: expected {}", node.line,
                           node.column, node.ShapeName(), where, expected));
}

inline std::string Join(std::string_view path, std::string_view key) {
  if (path.empty()) return std::string(key);
  return fmt::format("{}.{}", path, key);
}

}  // namespace internal

template <class T>
Result<void> Decode(const Node& node, T& out, std::string_view field = "");

namespace internal {

template <class T>
Result<void> DecodeRecord(const Node& node, T& out, std::string_view field) {
  if (!node.IsMapping()) return Fail(ShapeError(node, field, "a mapping"));
  Result<void> status;
  auto visit = [&](std::string_view key, auto& member) {
    if (!status) return;
    const Node* value = nullptr;
    for (const auto& [k, v] : node.entries) {
      if (k.IsScalar() && k.value == key) value = &v;  // the last duplicate wins
    }
    if (value != nullptr) status = Decode(*value, member, Join(field, key));
  };
  out.Fields(visit);
  return status;
}

}  // namespace internal

template <class T>
Result<void> Decode(const Node& node, T& out, std::string_view field) {
  using internal::ShapeError;
  if constexpr (std::is_same_v<T, Node>) {
    out = node;
    return {};
  } else if constexpr (internal::SelfDecoding<T>) {
    return out.DecodeYAML(node, field);
  } else if constexpr (internal::IsOptional<T>::value) {
    if (node.IsNull()) {
      out.reset();
      return {};
    }
    typename T::value_type value{};
    if (auto decoded = Decode(node, value, field); !decoded) return decoded;
    out = std::move(value);
    return {};
  } else {
    if (node.IsNull()) return {};
    if constexpr (std::is_same_v<T, std::string>) {
      if (!node.IsScalar()) return Fail(ShapeError(node, field, "a scalar"));
      out = node.value;
      return {};
    } else if constexpr (std::is_same_v<T, bool>) {
      ScalarValue v = node.IsScalar() ? ResolveScalar(node) : ScalarValue{};
      if (!node.IsScalar() || v.type != ScalarType::Bool)
        return Fail(ShapeError(node, field, "a boolean"));
      out = v.boolean;
      return {};
    } else if constexpr (std::is_integral_v<T>) {
      ScalarValue v = node.IsScalar() ? ResolveScalar(node) : ScalarValue{};
      if (!node.IsScalar() || v.type != ScalarType::Int ||
          v.integer < std::numeric_limits<T>::min() ||
          static_cast<std::uint64_t>(v.integer) >
              static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
        return Fail(ShapeError(node, field, "an integer"));
      }
      out = static_cast<T>(v.integer);
      return {};
    } else if constexpr (std::is_floating_point_v<T>) {
      ScalarValue v = node.IsScalar() ? ResolveScalar(node) : ScalarValue{};
      if (v.type == ScalarType::Float ||
          (v.type == ScalarType::BigInt && std::isfinite(v.floating))) {
        out = static_cast<T>(v.floating);
      } else if (v.type == ScalarType::Int) {
        out = static_cast<T>(v.integer);
      } else {
        return Fail(ShapeError(node, field, "a number"));
      }
      return {};
    } else if constexpr (internal::IsVector<T>::value) {
      if (!node.IsSequence()) return Fail(ShapeError(node, field, "a sequence"));
      T items;
      items.reserve(node.items.size());
      for (std::size_t i = 0; i < node.items.size(); ++i) {
        typename T::value_type item{};
        if (auto decoded = Decode(node.items[i], item, fmt::format("{}[{}]", field, i)); !decoded)
          return decoded;
        items.push_back(std::move(item));
      }
      out = std::move(items);
      return {};
    } else if constexpr (internal::IsStringMap<T>::value) {
      if (!node.IsMapping()) return Fail(ShapeError(node, field, "a mapping"));
      T entries;
      for (const auto& [key, value] : node.entries) {
        if (!key.IsScalar()) return Fail(ShapeError(key, field, "a scalar key"));
        typename T::mapped_type item{};
        if (auto decoded = Decode(value, item, internal::Join(field, key.value)); !decoded)
          return decoded;
        entries[key.value] = std::move(item);
      }
      out = std::move(entries);
      return {};
    } else {
      static_assert(Record<T>, "type cannot be decoded from YAML");
      return internal::DecodeRecord(node, out, field);
    }
  }
}

// A mapping key that decoding ignores because the record it fills does not list it.
struct UnknownKey {
  // Dotted from the top, with [i] for sequence elements: "spec.paths[0].capability".
  std::string path;
  int line = 0;
};

// Collects the keys of `node` that decoding it into T would ignore, at every depth of T's records
// (the free mappings inside, Node and std::map fields, have no unknown keys), in no particular
// order. Parts of the wrong shape are skipped: decoding reports them.
template <class T>
void FindUnknownKeys(const Node& node, std::vector<UnknownKey>& out, std::string_view path = "") {
  if constexpr (internal::IsOptional<T>::value) {
    FindUnknownKeys<typename T::value_type>(node, out, path);
  } else if constexpr (internal::IsVector<T>::value) {
    if (!node.IsSequence()) return;
    for (std::size_t i = 0; i < node.items.size(); ++i) {
      FindUnknownKeys<typename T::value_type>(node.items[i], out, fmt::format("{}[{}]", path, i));
    }
  } else if constexpr (internal::IsStringMap<T>::value) {
    if (!node.IsMapping()) return;
    for (const auto& [key, value] : node.entries) {
      if (key.IsScalar())
        FindUnknownKeys<typename T::mapped_type>(value, out, internal::Join(path, key.value));
    }
  } else if constexpr (Record<T>) {
    if (!node.IsMapping()) return;
    std::vector<bool> listed(node.entries.size(), false);
    T record{};
    auto visit = [&](std::string_view key, auto& member) {
      using Member = std::remove_cvref_t<decltype(member)>;
      for (std::size_t i = 0; i < node.entries.size(); ++i) {
        const auto& [k, v] = node.entries[i];
        if (!k.IsScalar() || k.value != key) continue;
        listed[i] = true;
        FindUnknownKeys<Member>(v, out, internal::Join(path, key));
      }
    };
    record.Fields(visit);
    for (std::size_t i = 0; i < node.entries.size(); ++i) {
      const Node& key = node.entries[i].first;
      if (!listed[i]) out.push_back({internal::Join(path, key.value), key.line});
    }
  }
}

// A key given twice in one mapping.
struct DuplicateKey {
  const Node* key = nullptr;    // the later one
  const Node* first = nullptr;  // the earlier one with the same text
  // Whether the key is a field of the record that the mapping fills; the keys of free mappings
  // (Node and std::map fields) are none.
  bool field = false;
};

namespace internal {

// The earlier scalar key of the same mapping with the same text ("a" and a are one key), if any.
inline const Node* EarlierKey(const Node& mapping, std::size_t index) {
  const Node& key = mapping.entries[index].first;
  if (!key.IsScalar()) return nullptr;
  for (std::size_t i = 0; i < index; ++i) {
    const Node& other = mapping.entries[i].first;
    if (other.IsScalar() && other.value == key.value) return &other;
  }
  return nullptr;
}

inline std::optional<DuplicateKey> FindDuplicateKeyFree(const Node& node) {
  for (const Node& item : node.items) {
    if (auto found = FindDuplicateKeyFree(item)) return found;
  }
  for (std::size_t i = 0; i < node.entries.size(); ++i) {
    if (const Node* first = EarlierKey(node, i)) {
      return DuplicateKey{.key = &node.entries[i].first, .first = first, .field = false};
    }
    if (auto found = FindDuplicateKeyFree(node.entries[i].first)) return found;
    if (auto found = FindDuplicateKeyFree(node.entries[i].second)) return found;
  }
  return std::nullopt;
}

}  // namespace internal

// The first key, in document order, that repeats an earlier key of its mapping, at any depth of
// `node`; T, the type `node` decodes into, tells which keys are fields of a record.
template <class T>
std::optional<DuplicateKey> FindDuplicateKey(const Node& node) {
  if constexpr (internal::IsOptional<T>::value) {
    return FindDuplicateKey<typename T::value_type>(node);
  } else if constexpr (internal::IsVector<T>::value) {
    if (!node.IsSequence()) return internal::FindDuplicateKeyFree(node);
    for (const Node& item : node.items) {
      if (auto found = FindDuplicateKey<typename T::value_type>(item)) return found;
    }
    return std::nullopt;
  } else if constexpr (Record<T>) {
    if (!node.IsMapping()) return internal::FindDuplicateKeyFree(node);
    T record{};
    for (std::size_t i = 0; i < node.entries.size(); ++i) {
      const auto& [key, value] = node.entries[i];
      bool field = false;
      std::optional<DuplicateKey> found;
      auto visit = [&](std::string_view name, auto& member) {
        using Member = std::remove_cvref_t<decltype(member)>;
        if (field || !key.IsScalar() || key.value != name) return;
        field = true;
        found = FindDuplicateKey<Member>(value);
      };
      record.Fields(visit);
      if (const Node* first = internal::EarlierKey(node, i)) {
        return DuplicateKey{.key = &key, .first = first, .field = field};
      }
      if (!field) found = internal::FindDuplicateKeyFree(value);
      if (found) return found;
    }
    return std::nullopt;
  } else {
    return internal::FindDuplicateKeyFree(node);
  }
}

// Reads the first document of the text and decodes it; an empty document leaves `out` as it is.
template <class T>
Result<void> ReadInto(std::string_view text, T& out, const ReadOptions& options = {}) {
  auto node = Read(text, options);
  if (!node) return Fail(node.error());
  return Decode(*node, out);
}

}  // namespace platform::yaml
