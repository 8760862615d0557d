// For tests only: the printed forms of an answer as one text.
#pragma once

#include <string>
#include <string_view>

#include "cmd/plugin/secret/common/reading.h"

namespace secret {

inline std::string JSONForm(const platform::json::Answer& answer) {
  std::string text;
  PrintJSONForm(answer, [&text](std::string_view piece) { text += piece; });
  return text;
}

inline std::string YAMLForm(const platform::json::Answer& answer, const ObjectKind& kind) {
  std::string text;
  PrintYAMLForm(answer, kind, [&text](std::string_view piece) { text += piece; });
  return text;
}

}  // namespace secret
