/*
 * Turns a YAML tree into a ClientConfig; a null tree skips the decoder and gives the
 * default-constructed value, and decoding errors gain a prefix.
 */
#include "pluginruntime/config/conversion.h"

#include "platform/yaml/decode.h"

namespace pluginruntime::config {

platform::Result<ClientConfig> convertNodeToClientConfig(const platform::yaml::Node& tree) {
  ClientConfig config;
  if (tree.IsNull()) return config;
  if (auto decoded = platform::yaml::Decode(tree, config); !decoded) {
    return platform::Wrap("failed to convert node to ClientConfig", decoded.error());
  }
  return config;
}

}  // namespace pluginruntime::config
