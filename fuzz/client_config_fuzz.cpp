// The client configuration: the YAML reader, the preparation of the tree and its decoding into
// the model, then the queries a command makes on it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/yaml/reader.h"
#include "pluginruntime/config/clientconfig_factory.h"
#include "pluginruntime/config/conversion.h"
#include "pluginruntime/config/types/clientconfig.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace config = pluginruntime::config;
  auto tree = platform::yaml::Read(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!tree) return 0;
  auto model = config::convertNodeToClientConfig(config::prepareClientConfigNode(*tree));
  if (!model) return 0;
  for (const auto& name : model->GetAllActiveContextsList()) {
    auto context = model->GetContext(name);
    if (context) (void)config::MetadataText(*context, "namespaceName");
  }
  (void)model->GetActiveContext("kubernetes");
  (void)model->GetEnvConfigurations();
  (void)model->GetAllFeatureFlags();
  (void)model->IsFeatureFlagSet("secret", "completion");
  (void)model->IsConfigFeatureActivated("features.secret.completion");
  return 0;
}
