/*
 * Converts a node tree to JSON by recursion, leaving scalars and keys to the caller's two
 * callbacks. A mapping is gathered in a sorted map before its values are converted, and the first
 * key the callback refuses ends the whole walk.
 */
#include "platform/yaml/to_json.h"

#include <map>
#include <utility>

#include "platform/json/members.h"

namespace platform::yaml {

using json::AppendMember;

template <class JSON>
Result<JSON> ToJSON(const Node& node, const JSONTyping<JSON>& typing) {
  switch (node.kind) {
    case NodeKind::Scalar: return typing.scalar(node);
    case NodeKind::Sequence: {
      JSON array = JSON::array();
      array.template get_ref<typename JSON::array_t&>().reserve(node.items.size());
      for (const Node& item : node.items) {
        auto value = ToJSON(item, typing);
        if (!value) return value;
        array.push_back(std::move(*value));
      }
      return array;
    }
    case NodeKind::Mapping: break;
  }
  std::map<std::string, const Node*> entries;
  for (const auto& [key, value] : node.entries) {
    auto text = typing.key(key);
    if (!text) return Fail(text.error());
    // A later duplicate replaces the pointer before values are converted, so the overridden value
    // is never walked and a bad key inside it raises no error.
    entries[std::move(*text)] = &value;
  }
  JSON object = JSON::object();
  for (const auto& [key, value] : entries) {
    auto member = ToJSON(*value, typing);
    if (!member) return member;
    AppendMember(object, key, std::move(*member));
  }
  return object;
}

// The template body lives in this source file, so each JSON type needs its own instantiation here
// to link.
template Result<nlohmann::json> ToJSON(const Node&, const JSONTyping<nlohmann::json>&);
template Result<nlohmann::ordered_json> ToJSON(const Node&,
                                               const JSONTyping<nlohmann::ordered_json>&);

}  // namespace platform::yaml
