// Building an object whose keys arrive unique and already in the order they are to be written.
#pragma once

#include <string>
#include <type_traits>
#include <utility>

#include <nlohmann/json.hpp>

namespace platform::json {

// Adds a member the object does not hold yet. An ordered object takes it at the end directly: the
// ordered map's own insert searches every key and would make large mappings quadratic.
template <class JSON>
void AppendMember(JSON& object, std::string key, JSON value) {
  using Object = typename JSON::object_t;
  if constexpr (std::is_same_v<JSON, nlohmann::ordered_json>) {
    auto& members = static_cast<typename Object::Container&>(object.template get_ref<Object&>());
    members.emplace_back(std::move(key), std::move(value));
  } else {
    object.template get_ref<Object&>().emplace(std::move(key), std::move(value));
  }
}

}  // namespace platform::json
