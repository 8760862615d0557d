// The context queries on the configuration file that the plugin's commands use. Each call reads
// and decodes the file again; nothing is cached.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/errors/errors.h"
#include "pluginruntime/config/types/clientconfig.h"

namespace pluginruntime::config {

// Reads the file under the lock and returns the first context of that name. Fails with
// "context name cannot be empty" (checked after the read, before decoding) or
// "context <name> not found".
platform::Result<Context> GetContext(std::string_view name);
// Reads the file without the lock: the active context of each supported context type. When the file
// is there but that read finds no active context (the host may be rewriting it), it is read once
// more under the lock; if the file still cannot be read, is too large or is not a configuration,
// the warning "cannot read the client configuration <path>: <reason>" is logged and the second
// read's answer returned.
platform::Result<std::map<ContextType, Context>> GetAllActiveContextsMap();
// The names of GetAllActiveContextsMap's contexts, one per type. Callers must not rely on the order.
platform::Result<std::vector<std::string>> GetAllActiveContextsList();

}  // namespace pluginruntime::config
