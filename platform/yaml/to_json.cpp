/*
 * Converts a YAML node tree to JSON by recursion, taking scalar values and key texts from the
 * caller's two callbacks; the first key error met ends the walk and is handed up through the
 * levels above.
 */
#include "platform/yaml/to_json.h"

#include <map>
#include <utility>

#include "platform/json/members.h"

namespace platform::yaml {

using json::AppendMember;

template <class Json>
Result<Json> ToJson(const Node& node, const JsonTyping<Json>& typing) {
  switch (node.kind) {
    case NodeKind::Scalar:
      return typing.scalar(node);
    case NodeKind::Sequence: {
      Json array = Json::array();
      array.template get_ref<typename Json::array_t&>().reserve(node.items.size());
      for (const Node& item : node.items) {
        auto value = ToJson(item, typing);
        if (!value) return value;
        array.push_back(std::move(*value));
      }
      return array;
    }
    case NodeKind::Mapping:
      break;
  }
  // Pointers are enough, since the node outlives the call. A repeated key overwrites its pointer,
  // so for "b: [1], b: [last]" only the second list is converted, and a refused key inside the
  // first goes unnoticed.
  std::map<std::string, const Node*> entries;
  for (const auto& [key, value] : node.entries) {
    auto text = typing.key(key);
    if (!text) return Fail(text.error());
    entries[std::move(*text)] = &value;
  }
  Json object = Json::object();
  for (const auto& [key, value] : entries) {
    auto member = ToJson(*value, typing);
    if (!member) return member;
    AppendMember(object, key, std::move(*member));
  }
  return object;
}

template Result<nlohmann::json> ToJson(const Node&, const JsonTyping<nlohmann::json>&);
template Result<nlohmann::ordered_json> ToJson(const Node&, const JsonTyping<nlohmann::ordered_json>&);

}  // namespace platform::yaml
