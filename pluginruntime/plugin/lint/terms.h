// The standard vocabulary that plugin commands and flags are named from.
#pragma once

#include <string_view>

namespace pluginruntime::plugin::lint {

// One YAML document with the block sequences `nouns`, `verbs`, `global-flags` and `command-flags`.
extern const std::string_view pluginWords;

}  // namespace pluginruntime::plugin::lint
