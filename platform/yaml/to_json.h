// A node tree as a JSON value, for documents that are read as YAML and passed on as JSON. The walk
// is shared; what a scalar and a mapping key become is the caller's, since a kubeconfig and a
// request document do not type their scalars alike:
//
//   auto value = ToJSON<nlohmann::json>(node, {.scalar = TypedScalar, .key = KeyText});
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "platform/errors/errors.h"
#include "platform/yaml/reader.h"

namespace platform::yaml {

template <class JSON>
struct JSONTyping {
  // The JSON value of a scalar node.
  JSON (*scalar)(const Node& node) = nullptr;
  // The object key of a mapping key, or the error that ends the conversion.
  Result<std::string> (*key)(const Node& key) = nullptr;
};

// Sequences become arrays and mappings objects with their keys in byte order, the last of
// duplicate keys winning (as in typed decoding). Built for nlohmann::json and
// nlohmann::ordered_json.
template <class JSON>
Result<JSON> ToJSON(const Node& node, const JSONTyping<JSON>& typing);

}  // namespace platform::yaml
