// Request documents: the YAML reader, typed decoding into the three document records, their local
// checks, and the whole file load that also encodes the JSON body. A body that is produced must
// be one JSON value the answer parser reads back.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "cmd/plugin/secret/common/documents.h"
#include "fuzz/fuzz_support.h"
#include "platform/json/parse.h"
#include "platform/yaml/decode.h"
#include "pluginruntime/log/log.h"

namespace {

template <class Document>
void CheckBody(const secret::Result<secret::LoadedDocument<Document>>& loaded) {
  if (!loaded) return;
  auto parsed = platform::json::ParseAnswer(loaded->body);
  if (!parsed) fuzz::Broken("request body is not JSON", parsed.error().text());
  if (!parsed->is_object()) fuzz::Broken("request body is not an object", loaded->body);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  pluginruntime::log::Init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);

  secret::SecretStorePolicyYAML policy;
  if (platform::yaml::ReadInto(text, policy)) (void)policy.ValidatePolicy("team1");
  secret::SecretStoreRoleYAML role;
  if (platform::yaml::ReadInto(text, role)) (void)role.ValidateRole("team1");
  secret::SecretYAML payload;
  if (platform::yaml::ReadInto(text, payload)) (void)payload.Name();

  static const std::string path = fuzz::ScratchDir() + "/request.yaml";
  fuzz::WriteInput(path, data, size);
  CheckBody(secret::LoadPolicyYAML(path));
  CheckBody(secret::LoadRoleYAML(path));
  CheckBody(secret::LoadRequestPayload(path));
  return 0;
}
