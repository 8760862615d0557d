// The get and list handlers of all three kinds: one GET, the JSON answer parsed and printed as
// JSON, YAML or a one-column table of names. A failure status is an error here (exit status 1).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cmd/plugin/secret/common/item_names.h"
#include "cmd/plugin/secret/common/kinds.h"
#include "cmd/plugin/secret/common/transport.h"
#include "platform/errors/errors.h"
#include "platform/json/answer.h"
#include "platform/json/piece_sink.h"
#include "platform/http/response.h"

namespace secret {

// Largest answer read; a bigger one fails with "failed to read response body".
inline constexpr std::size_t kMaxAnswerBytes = std::size_t{2} << 30;
// Answers from this size on (or of a length not announced) are received on a thread of their own.
inline constexpr std::size_t kReadAheadBytes = std::size_t{1} << 20;

// What get and list fetched: the answer, and its response for the trace.
struct Fetched {
  platform::http::Response response;
  platform::json::Answer answer;
};

// Steps shared by get, list and name completion: context, request, status test, body read and
// check. The body is closed on every way out by the response's owner. The whole answer is read and
// checked before anything is printed, so a broken answer prints nothing. With `names`, only the
// items' names are kept, there, and the answer returned holds no value. An answer larger than
// `max_bytes` fails with "failed to read response body".
platform::Result<Fetched> Fetch(std::string_view handler, const ObjectKind& kind,
                                std::optional<std::string_view> name, std::string_view failure,
                                ItemNames* names = nullptr, const RequestOptions& request = {},
                                std::size_t max_bytes = kMaxAnswerBytes);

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

}  // namespace secret
