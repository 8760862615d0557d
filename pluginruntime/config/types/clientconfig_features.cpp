// Feature flags that the host CLI keeps per plugin under clientOptions.features.
#include <fmt/format.h>

#include "platform/text/text.h"
#include "pluginruntime/config/types/clientconfig.h"

namespace pluginruntime::config {

using platform::Fail;
using platform::Result;

namespace {

constexpr std::string_view kFeaturesPrefix = "features";

// The feature's value when clientOptions, its features, the plugin's map and a non-empty value
// are all there.
const std::string* FeatureValue(const ClientConfig& config, std::string_view plugin,
                                std::string_view feature) {
  // ClientOptions must be tested first, because the second test dereferences it.
  if (!config.ClientOptions || !config.ClientOptions->Features) return nullptr;
  const auto& features = *config.ClientOptions->Features;
  auto flags = features.find(std::string(plugin));
  if (flags == features.end()) return nullptr;
  auto value = flags->second.find(std::string(feature));
  // An empty value counts as unset here, so it never reaches ParseBool, which would reject it as
  // invalid syntax.
  if (value == flags->second.end() || value->second.empty()) return nullptr;
  // The pointer leads into the config's own map, so it is good only while that entry stays
  // unchanged; both callers finish with it before they return.
  return &value->second;
}

// The boolean spellings the host CLI accepts.
Result<bool> ParseBool(std::string_view text) {
  // Spellings match exactly: "tRUE" or "yes" misses both lists and fails below.
  if (text == "1" || text == "t" || text == "T" || text == "TRUE" || text == "true" ||
      text == "True")
    return true;
  if (text == "0" || text == "f" || text == "F" || text == "FALSE" || text == "false" ||
      text == "False")
    return false;
  return Fail(fmt::format("parsing {}: invalid syntax", platform::text::Quote(text)));
}

// Gives one part more than there are dots, empty parts included: "" yields one empty part and
// "a..b" yields "a", "" and "b". The parts are views into `path` and must not outlive it.
std::vector<std::string_view> SplitAtDots(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t dot = path.find('.', start);
    if (dot == std::string_view::npos) {
      parts.push_back(path.substr(start));
      return parts;
    }
    parts.push_back(path.substr(start, dot - start));
    start = dot + 1;
  }
}

}  // namespace

Result<FeaturePath> ClientConfig::SplitFeaturePath(std::string_view path) {
  std::vector<std::string_view> parts = SplitAtDots(path);
  // A dot inside a plugin or feature name also counts as a separator, so "features.a.b.c" has four
  // parts and is refused.
  if (parts.size() != 3) {
    return Fail(
        fmt::format("unable to parse feature name config parameter into three parts [{}]  (was "
                    "expecting features.<plugin>.<feature>)",
                    path));
  }
  // The count is checked first, so "feature.myplugin.beta" is reported for its prefix, but
  // "feature.beta" for its number of parts.
  if (parts[0] != kFeaturesPrefix) {
    return Fail(
        fmt::format("unsupported feature config path parameter [{}] (was expecting "
                    "'features.<plugin>.<feature>')",
                    parts[0]));
  }
  // Copied into strings, since the parts only borrow the caller's text.
  return FeaturePath{std::string(parts[1]), std::string(parts[2])};
}

Result<std::map<std::string, FeatureMap>> ClientConfig::GetAllFeatureFlags() const {
  if (!ClientOptions || !ClientOptions->Features) return Fail("not found");
  return *ClientOptions->Features;
}

bool ClientConfig::IsFeatureFlagSet(std::string_view plugin, std::string_view feature) const {
  return FeatureValue(*this, plugin, feature) != nullptr;
}

Result<bool> ClientConfig::IsConfigFeatureActivated(std::string_view path) const {
  auto split = SplitFeaturePath(path);
  if (!split) return Fail(split.error());
  const std::string* value = FeatureValue(*this, split->Plugin, split->Feature);
  // Absent and empty features end here as a plain false; an error is left for malformed paths and
  // values that are not booleans.
  if (value == nullptr) return false;
  auto activated = ParseBool(*value);
  if (!activated) {
    return platform::Wrap(
        fmt::format("error converting {} entry '{}' to boolean value", path, *value),
        activated.error());
  }
  return activated;
}

}  // namespace pluginruntime::config
