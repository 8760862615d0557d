/*
 * Loads the configuration tree and moves its top-level entries into a fresh mapping, handing load
 * errors back untouched.
 */
#include "pluginruntime/config/clientconfig_factory.h"

#include <utility>

#include "pluginruntime/config/config_factory.h"

namespace pluginruntime::config {

using platform::Result;
using platform::yaml::Node;

Node prepareClientConfigNode(Node tree) {
  // Null is let through on purpose: it has no entries to move, so the fresh mapping is returned as
  // created.
  if (!tree.IsMapping() && !tree.IsNull()) return tree;
  Node prepared = newClientConfigNode();
  for (auto& entry : tree.entries) prepared.entries.push_back(std::move(entry));
  return prepared;
}

Result<Node> getClientConfigNode() {
  auto tree = getConfigNode();
  if (!tree) return tree;
  return prepareClientConfigNode(std::move(*tree));
}

Result<Node> getClientConfigNodeNoLock() {
  auto tree = getConfigNodeNoLock();
  if (!tree) return tree;
  return prepareClientConfigNode(std::move(*tree));
}

}  // namespace pluginruntime::config
