// The service's answers: parsing, then every printed form (indented and compact JSON, both YAML
// layouts). Compact JSON must read back as the same value, and the YAML forms must read as YAML.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "platform/json/parse.h"
#include "platform/json/writer.h"
#include "platform/yaml/emitter.h"
#include "platform/yaml/reader.h"

namespace {

void CheckYAML(const nlohmann::json& answer, platform::yaml::Layout layout) {
  auto text = platform::yaml::Emit(answer, layout);
  if (!text) return;
  auto read = platform::yaml::Read(*text);
  if (!read) fuzz::Broken("emitted YAML does not read back", read.error().text() + "\n" + *text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto answer = platform::json::ParseAnswer(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!answer) return 0;
  (void)platform::json::Write(*answer, {.indent = true});
  auto compact = platform::json::Write(*answer);
  if (compact) {
    auto again = platform::json::ParseAnswer(*compact);
    if (!again) fuzz::Broken("written JSON does not parse", again.error().text() + "\n" + *compact);
    if (*again != *answer) fuzz::Broken("written JSON reads back as another value", *compact);
  }
  CheckYAML(*answer, platform::yaml::Layout::Wide);
  CheckYAML(*answer, platform::yaml::Layout::Compact);
  return 0;
}
