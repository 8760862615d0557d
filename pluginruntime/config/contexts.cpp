#include "pluginruntime/config/contexts.h"

#include <fmt/format.h>

#include <optional>
#include <utility>

#include "platform/sys/home.h"
#include "platform/text/text.h"
#include "pluginruntime/config/clientconfig_factory.h"
#include "pluginruntime/config/clientconfig_filesystem.h"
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
  // The file's configuration, when it decoded as one.
  std::optional<ClientConfig> config;
};

ActiveContexts ActiveContextsOf(ConfigFileRead read) {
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
  active.config = std::move(*config);
  return active;
}

// Says why the commands will find no current context, before they report it without a path. The
// path is escaped as every message escapes it; the file's content is never shown, only names the
// user wrote as a current context.
void WarnNoFile(const std::string& path) {
  if (path.empty()) {
    // Only an empty QEL_CONFIG gives an empty path: the default one ends in the file's name.
    log::DefaultLogger().Warningf("{} is empty, so no client configuration is read", EnvConfig);
    return;
  }
  log::DefaultLogger().Warningf("no client configuration at {}", EscapeControls(path));
}

void WarnNoActiveContext(const std::string& path, const ClientConfig& config) {
  bool dangling = false;
  for (std::string_view type : SupportedContextTypes) {
    auto current = config.CurrentContext.find(std::string(type));
    if (current == config.CurrentContext.end() || current->second.empty()) continue;
    if (config.HasContext(current->second)) continue;
    log::DefaultLogger().Warningf(
        "the client configuration {} names the current context {}, which it does not define",
        EscapeControls(path), platform::text::Quote(current->second));
    dangling = true;
  }
  if (!dangling) {
    log::DefaultLogger().Warningf("the client configuration {} sets no current context",
                                  EscapeControls(path));
  }
}

}  // namespace

Result<std::map<ContextType, Context>> GetAllActiveContextsMap() {
  ConfigFileRead first = ReadConfigFileNoLock();
  const bool exists = first.exists;
  const std::string first_path = first.path;
  ActiveContexts active = ActiveContextsOf(std::move(first));
  if (active.contexts && !active.contexts->empty()) return std::move(active.contexts);
  if (!exists) {
    // A failure to find the path is the caller's to report, after a word on what to set; a
    // missing file is not read again: the locked read would create the lock file, and an absent
    // configuration must leave no trace.
    if (active.contexts) {
      WarnNoFile(first_path);
    } else {
      log::DefaultLogger().Warningf(
          "{} is not set, so the client configuration cannot be found; set {} or {}",
          platform::sys::kHomeVariable, platform::sys::kHomeVariable, EnvConfig);
    }
    return std::move(active.contexts);
  }
  // The host rewrites the file in place under the lock, so this read may have met it empty or
  // half written; read under the lock the file is whole.
  ConfigFileRead second = ReadConfigFile();
  const std::string path = second.path;
  const bool still_exists = second.exists;
  active = ActiveContextsOf(std::move(second));
  if (active.trouble) {
    // The reason, never the file's content; the caller reports what the missing context means.
    log::DefaultLogger().Warningf("cannot read the client configuration {}: {}",
                                  EscapeControls(path), EscapeControls(active.trouble->text()));
  } else if (active.contexts && active.contexts->empty()) {
    if (!still_exists) {
      WarnNoFile(path);
    } else if (active.config) {
      WarnNoActiveContext(path, *active.config);
    }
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
