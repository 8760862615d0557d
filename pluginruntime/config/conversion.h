// Decoding the configuration tree into the model.
#pragma once

#include "platform/errors/errors.h"
#include "platform/yaml/reader.h"
#include "pluginruntime/config/types/clientconfig.h"

namespace pluginruntime::config {

// A null document gives an empty ClientConfig; keys the model does not have are ignored; a value
// of the wrong shape fails with "failed to convert node to ClientConfig: <reason>".
platform::Result<ClientConfig> convertNodeToClientConfig(const platform::yaml::Node& tree);

}  // namespace pluginruntime::config
