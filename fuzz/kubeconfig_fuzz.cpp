// Kubeconfig loading from a file: the current context's cluster and user, embedded and file
// credentials (relative paths resolve against the scratch folder), and the HTTP client settings
// built from them. Credential plugins named by an input are never run.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/kube/config.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = fuzz::ScratchDir() + "/kubeconfig";
  fuzz::WriteInput(path, data, size);
  auto config = platform::kube::BuildConfigFromFile(path);
  if (!config || config->exec) return 0;
  (void)platform::kube::TransportConfigFor(*config);
  return 0;
}
