#include "pluginruntime/config/contexts.h"

#include <fmt/format.h>

#include "pluginruntime/config/clientconfig_factory.h"
#include "pluginruntime/config/conversion.h"

namespace pluginruntime::config {

using platform::Fail;
using platform::Result;

Result<Context> GetContext(std::string_view name) {
  auto tree = getClientConfigNode();
  if (!tree) return Fail(tree.error());
  if (name.empty()) return Fail("context name cannot be empty");
  auto config = convertNodeToClientConfig(*tree);
  if (!config) return Fail(config.error());
  for (Context& context : config->KnownContexts) {
    if (context.Name == name) return std::move(context);
  }
  return Fail(fmt::format("context {} not found", name));
}

Result<std::map<ContextType, Context>> GetAllActiveContextsMap() {
  auto tree = getClientConfigNodeNoLock();
  if (!tree) return Fail(tree.error());
  auto config = convertNodeToClientConfig(*tree);
  if (!config) return Fail(config.error());
  return config->GetAllActiveContextsMap();
}

Result<std::vector<std::string>> GetAllActiveContextsList() {
  auto active = GetAllActiveContextsMap();
  if (!active) return Fail(active.error());
  std::vector<std::string> names;
  names.reserve(active->size());
  for (const auto& [type, context] : *active) names.push_back(context.Name);
  return names;
}

}  // namespace pluginruntime::config
