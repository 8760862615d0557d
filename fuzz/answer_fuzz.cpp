// The service's answers: parsing, then every printed form (indented and compact JSON, both YAML
// layouts). Compact JSON must read back as the same value, and the YAML forms must read as YAML.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "platform/json/exact_integer.h"
#include "platform/json/parse.h"
#include "platform/json/writer.h"
#include "platform/yaml/emitter.h"
#include "platform/yaml/reader.h"

namespace {

// Equality of values as printed, across the number forms: a double beyond 2^53 prints as integer
// digits (1e17 as 100000000000000000, 2.13567890123456e19 as 21356789012345600000), which read
// back as an exact integer: the same number when those digits read as a double give it again.
bool SameValue(const nlohmann::json& a, const nlohmann::json& b) {
  auto a_digits = platform::json::ExactIntegerDigits(a);
  auto b_digits = platform::json::ExactIntegerDigits(b);
  if (a_digits && b_digits) return *a_digits == *b_digits;
  if (a_digits || b_digits) {
    const nlohmann::json& number = a_digits ? b : a;
    const std::string digits(a_digits ? *a_digits : *b_digits);
    return number.is_number_float() && std::strtod(digits.c_str(), nullptr) == number.get<double>();
  }
  if (a.is_array() && b.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!SameValue(a[i], b[i])) return false;
    }
    return true;
  }
  if (a.is_object() && b.is_object()) {
    if (a.size() != b.size()) return false;
    for (const auto& [key, value] : a.items()) {
      auto other = b.find(key);
      if (other == b.end() || !SameValue(value, *other)) return false;
    }
    return true;
  }
  return a == b;
}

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
    if (!SameValue(*again, *answer)) fuzz::Broken("written JSON reads back as another value", *compact);
  }
  CheckYAML(*answer, platform::yaml::Layout::Wide);
  CheckYAML(*answer, platform::yaml::Layout::Compact);
  return 0;
}
