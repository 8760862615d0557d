// The configuration tree prepared for decoding into the model.
#pragma once

#include "platform/errors/errors.h"
#include "platform/yaml/reader.h"

namespace pluginruntime::config {

// The top-level entries of the loaded tree, in their order, in a fresh configuration mapping. A
// null document gives the empty mapping; a top-level value that is not a mapping is passed on
// unchanged so that decoding reports it.
platform::yaml::Node prepareClientConfigNode(platform::yaml::Node tree);

// getConfigNode / getConfigNodeNoLock, each followed by prepareClientConfigNode.
platform::Result<platform::yaml::Node> getClientConfigNode();
platform::Result<platform::yaml::Node> getClientConfigNodeNoLock();

}  // namespace pluginruntime::config
