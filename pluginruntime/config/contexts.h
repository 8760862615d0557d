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
// more under the lock and that read's answer returned. When no active context is found, one
// warning says why (paths escaped, names quoted):
//   "cannot read the client configuration <path>: <reason>" (unreadable, too large, not a
//     configuration),
//   "no client configuration at <path>", or "QEL_CONFIG is empty, so no client configuration is
//     read" (a missing file is not read again),
//   "the client configuration <path> sets no current context", or, for each supported type in
//     order whose current context the file does not define, "the client configuration <path>
//     names the current context "<name>", which it does not define".
platform::Result<std::map<ContextType, Context>> GetAllActiveContextsMap();
// The names of GetAllActiveContextsMap's contexts, one per type. Callers must not rely on the
// order.
platform::Result<std::vector<std::string>> GetAllActiveContextsList();

}  // namespace pluginruntime::config
