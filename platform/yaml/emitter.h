// YAML writing of a JSON-like value in the two layouts of the reading commands.
#pragma once

#include <cstddef>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "platform/errors/errors.h"
#include "platform/json/options.h"
#include "platform/json/piece_sink.h"
#include "platform/yaml/layout.h"

namespace platform::json {
class Answer;
}  // namespace platform::json

namespace platform::yaml {

// Deepest nesting of sequences and mappings written; the same bound as the JSON answer parser.
inline constexpr std::size_t kMaxEmitDepth = 512;

// One document without start or end marker, ending with a line break. Mapping keys come in natural
// order; strings are plain where they read back as the same string, quoted otherwise, literal
// blocks when they hold line breaks. Exact integers (platform/json/exact_integer.h) are written as
// their plain digits. Invalid UTF-8 is written as U+FFFD. Other binary values and nesting deeper
// than kMaxEmitDepth are errors.
Result<std::string> Emit(const nlohmann::json& value, Layout layout);

// The same document for an indexed answer (the same bytes as for the tree ParseAnswer makes of
// it), handed on in pieces as it is made, each but the last ending with a line break. The items of
// a sequence of at least `helpers_from` bytes in the answer are written by helper threads, a run
// at a time, and handed on in order: the same text. 0: never.
Result<void> Emit(const json::Answer& answer, Layout layout, const json::PieceSink& piece,
                  std::size_t helpers_from = json::kHelpersFrom);

}  // namespace platform::yaml
