// The get and list handlers of all three kinds: one GET, the JSON answer parsed and printed as
// JSON, YAML or a one-column table of names. A failure status is an error here (exit status 1).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cmd/plugin/secret/common/kinds.h"
#include "platform/errors/errors.h"
#include "platform/json/answer.h"
#include "platform/json/piece_sink.h"

namespace secret {

// Largest answer read; a bigger one fails with "failed to read response body".
inline constexpr std::size_t kMaxAnswerBytes = std::size_t{2} << 30;
// Answers from this size on (or of a length not announced) are received on a thread of their own.
inline constexpr std::size_t kReadAheadBytes = std::size_t{1} << 20;

// The --output value when the user gave one; nullopt leaves the command's own default (YAML for
// get, the table for list), whatever the shared flag variable holds.
using OutputFormat = std::optional<std::string>;

// "json", "yaml", "name", "jsonpath=TEMPLATE" and "jsonpath-file=PATH" select those forms, the
// words in any case; an empty format is the default, YAML. Any other format, and a template that
// is empty or does not parse, fail before anything is sent:
//   unknown output format "table"; get prints json, yaml, name, jsonpath=TEMPLATE or ...
// With `ignore_not_found`, a 404 answer prints nothing and is no failure.
platform::Result<void> GetObject(const ObjectKind& kind, const std::string& name,
                                 const OutputFormat& format, bool ignore_not_found = false);
// "table" and the forms of get select those forms; an empty format is the default, the table.
// Any other format fails before anything is sent:
//   unknown output format "wide"; list prints table, json, yaml, name, jsonpath=TEMPLATE or ...
// `no_headers` leaves the table's NAME line out.
platform::Result<void> ListObjects(const ObjectKind& kind, const OutputFormat& format,
                                   bool no_headers = false);

// The help text of --output: "output format: json, yaml (default), name, ..." (get) or
// "output format: table (default), json, ..." (list).
std::string OutputFlagHelp(bool list);
// The --output values a shell completes: "json", "jsonpath=", ... (a form that takes a value ends
// with "=").
std::vector<std::string> OutputFormWords(bool list);

// The printed forms of an answer (an object, or null for an empty answer), handed on in pieces as
// they are made. An answer that was read whole always has both forms.
void PrintJSONForm(const platform::json::Answer& answer, const platform::json::PieceSink& piece);
void PrintYAMLForm(const platform::json::Answer& answer, const ObjectKind& kind,
                   const platform::json::PieceSink& piece);
// The same forms as one text.
std::string JSONForm(const platform::json::Answer& answer);
std::string YAMLForm(const platform::json::Answer& answer, const ObjectKind& kind);

}  // namespace secret
