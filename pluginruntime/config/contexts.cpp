#include "pluginruntime/config/contexts.h"

#include <fmt/format.h>

#include <optional>
#include <utility>

#include "platform/text/text.h"
#include "pluginruntime/config/clientconfig_factory.h"
#include "pluginruntime/config/config_factory.h"
#include "pluginruntime/config/conversion.h"
#include "pluginruntime/log/log.h"

namespace pluginruntime::config {

using platform::Fail;
using platform::Result;
using platform::text::EscapeControls;
namespace log = pluginruntime::log;

Result<Context> GetContext(std::string_view name) {
  auto tree = getClientConfigNode();
  if (!tree) return Fail(tree.error());
  if (name.empty()) return Fail("context name cannot be empty");
  auto config = convertNodeToClientConfig(*tree);
  if (!config) return Fail(config.error());
  for (Context& context : config->KnownContexts) {
    if (context.Name == name) return std::move(context);
  }
  return Fail(fmt::format("context {} not found", EscapeControls(name)));
}

namespace {

struct ActiveContexts {
  Result<std::map<ContextType, Context>> contexts;
  // Why a file that is there gave no contexts: unreadable, too large, not YAML, or not a
  // configuration.
  std::optional<platform::Error> trouble;
};

ActiveContexts activeContextsOf(ConfigFileRead read) {
  ActiveContexts active;
  active.trouble = std::move(read.trouble);
  if (!read.tree) {
    active.contexts = Fail(read.tree.error());
    return active;
  }
  auto config = convertNodeToClientConfig(prepareClientConfigNode(std::move(*read.tree)));
  if (!config) {
    if (read.exists && !active.trouble) active.trouble = config.error();
    active.contexts = Fail(config.error());
    return active;
  }
  active.contexts = config->GetAllActiveContextsMap();
  return active;
}

}  // namespace

Result<std::map<ContextType, Context>> GetAllActiveContextsMap() {
  ConfigFileRead first = readConfigFileNoLock();
  const bool exists = first.exists;
  ActiveContexts active = activeContextsOf(std::move(first));
  if (!exists || (active.contexts && !active.contexts->empty())) return std::move(active.contexts);
  // The host rewrites the file in place under the lock, so this read may have met it empty or
  // half written; read under the lock the file is whole. (A missing file is not read again: the
  // locked read would create the lock file, and an absent configuration must leave no trace.)
  ConfigFileRead second = readConfigFile();
  const std::string path = second.path;
  active = activeContextsOf(std::move(second));
  if (active.trouble) {
    // The reason, never the file's content; the caller reports what the missing context means.
    log::DefaultLogger().Warningf("cannot read the client configuration {}: {}", EscapeControls(path),
                                  EscapeControls(active.trouble->text()));
  }
  return std::move(active.contexts);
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
