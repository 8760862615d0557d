/*
 * Answers queries on a configuration already decoded into memory, without touching the file. An
 * active context takes two lookups: the type gives a name in CurrentContext, and the name gives a
 * context in KnownContexts. Names are matched by a scan in list order, so the first of two equal
 * names wins.
 */
#include "pluginruntime/config/types/clientconfig.h"

#include <fmt/format.h>

#include "platform/text/text.h"
#include "platform/yaml/scalar.h"

namespace pluginruntime::config {

using platform::Fail;
using platform::Result;

Result<Context> ClientConfig::GetContext(std::string_view name) const {
  for (const Context& context : KnownContexts) {
    if (context.Name == name) return context;
  }
  return Fail(fmt::format("could not find context {}", platform::text::Quote(name)));
}

bool ClientConfig::HasContext(std::string_view name) const {
  for (const Context& context : KnownContexts) {
    if (context.Name == name) return true;
  }
  return false;
}

Result<Context> ClientConfig::GetActiveContext(std::string_view type) const {
  auto current = CurrentContext.find(std::string(type));
  // An empty name counts as unset, so it is never looked up among the contexts.
  if (current == CurrentContext.end() || current->second.empty()) {
    return Fail(fmt::format("no current context set for type {}", platform::text::Quote(type)));
  }
  auto context = GetContext(current->second);
  if (!context) return platform::Wrap("unable to get current context", context.error());
  return context;
}

std::map<ContextType, Context> ClientConfig::GetAllActiveContextsMap() const {
  std::map<ContextType, Context> active;
  for (std::string_view type : SupportedContextTypes) {
    // A type that fails to resolve is left out and its error dropped. With dev defined and ghost
    // not, {kubernetes: dev, velmora: ghost} gives kubernetes alone.
    if (auto context = GetActiveContext(type)) active.emplace(type, std::move(*context));
  }
  return active;
}

std::vector<std::string> ClientConfig::GetAllActiveContextsList() const {
  std::vector<std::string> names;
  for (const auto& [type, context] : GetAllActiveContextsMap()) names.push_back(context.Name);
  return names;
}

Result<void> ClientConfig::SetActiveContext(std::string_view type, std::string_view name) {
  CurrentContext[std::string(type)] = std::string(name);
  if (auto context = GetContext(name); !context) return Fail(context.error());
  return {};
}

std::optional<std::map<std::string, std::string>> ClientConfig::GetEnvConfigurations() const {
  if (!ClientOptions) return std::nullopt;
  return ClientOptions->Env;
}

bool IsTextValue(const platform::yaml::Node& value) {
  if (!value.IsScalar()) return false;
  platform::yaml::ScalarType type = platform::yaml::ResolveScalar(value).type;
  // An unquoted scalar that looks like a date resolves to Timestamp, yet it still counts as text.
  return type == platform::yaml::ScalarType::String ||
         type == platform::yaml::ScalarType::Timestamp;
}

std::optional<std::string> MetadataText(const Context& context, std::string_view key) {
  auto entry = context.AdditionalMetadata.find(std::string(key));
  // A missing key and a value that is not text give the same empty answer.
  if (entry == context.AdditionalMetadata.end() || !IsTextValue(entry->second)) return std::nullopt;
  return entry->second.value;
}

}  // namespace pluginruntime::config
