#include "cmd/plugin/secret/common/reading.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "cmd/plugin/secret/common/handler_steps.h"
#include "cmd/plugin/secret/common/item_names.h"
#include "cmd/plugin/secret/common/logged_failure.h"
#include "cmd/plugin/secret/common/next_step.h"
#include "cmd/plugin/secret/common/template_form.h"
#include "cmd/plugin/secret/common/transport.h"
#include "cmd/plugin/secret/common/validation.h"
#include "platform/json/answer_reader.h"
#include "platform/json/answer_writer.h"
#include "platform/text/text.h"
#include "platform/yaml/emitter.h"
#include "pluginruntime/log/log.h"

namespace secret {

namespace log = pluginruntime::log;
using platform::Result;
using platform::http::Response;

namespace {

using Kind = platform::json::Answer::Kind;

// The names a JSON tree gives the kinds of value.
std::string_view KindName(Kind kind) {
  switch (kind) {
    case Kind::Null: return "null";
    case Kind::Bool: return "boolean";
    case Kind::Number: return "number";
    case Kind::String: return "string";
    case Kind::Array: return "array";
    case Kind::Object: return "object";
  }
  return "value";
}

// What of the answer a command keeps, and whether an object that is not there is a failure.
struct Reading {
  // Only the items' names, there: the answer returned then holds no value.
  ItemNames* names = nullptr;
  // Else only these parts of the answer (ParseOptions::keep): all of it when empty.
  std::vector<std::vector<std::string>> keep = {};
  // A 404 answer takes the object as not there, which is no failure.
  bool ignore_not_found = false;
  RequestOptions request = {};
  std::size_t max_bytes = kMaxAnswerBytes;
};

// Fetch, with the parts of the answer to keep; nothing when a 404 answer is ignored.
Result<std::optional<Fetched>> FetchAnswer(std::string_view handler, const ObjectKind& kind,
                                           std::optional<std::string_view> name,
                                           std::string_view failure, const Reading& reading) {
  ItemNames* const names = reading.names;
  auto where = ResolveContext();
  if (!where) return platform::Fail(where.error());
  std::string url = ResourceURL(where->endpoint, where->namespace_name, kind.resource, name);
  TraceRequest(handler, kind, *where, url);
  auto response = Send("GET", url, "", *where, failure, reading.request);
  if (!response) return platform::Fail(response.error());
  if (response->status_code == 404 && reading.ignore_not_found) {
    // An API server answers 404 for an object it does not hold (and so does an endpoint that is
    // no such service: the trace tells).
    log::V(4)->Infof("{}: ignored, as --ignore-not-found asks", StatusFailure(failure, *response));
    response->body.Close();
    return std::nullopt;
  }
  if (response->status_code != 200) return FailedAnswer(failure, *response, *where);
  // Each piece is indexed as it arrives; a fault in the answer is told once all of it was read,
  // so that a transfer that fails says so first.
  const std::size_t announced = response->content_length > 0 ? response->content_length : 0;
  platform::json::AnswerReader reader =
      names != nullptr
          ? platform::json::AnswerReader(ItemNames::Paths(), *names, reading.max_bytes, announced)
          : platform::json::AnswerReader({.keep = reading.keep}, reading.max_bytes, announced);
  // A large answer is received on a thread of its own while this one checks and indexes it.
  if (announced == 0 || announced >= kReadAheadBytes) response->body.ReadAhead();
  const platform::json::AnswerSource source = [&response](std::span<char> room) {
    return response->body.Read(room);
  };
  for (;;) {
    auto more = reader.ReadPiece(source);
    if (!more) return LogAndWrap("failed to read response body", more.error());
    if (!*more) break;
  }
  auto answer = reader.Finish();
  if (answer) {
    const Kind top = names != nullptr ? names->top() : answer->Root().kind();
    if (top != Kind::Object && top != Kind::Null) {
      answer = platform::Fail(
          fmt::format("expected an object or null at the top level, found {}", KindName(top)));
    }
  }
  if (!answer) {
    // An answer that says it is something else (a web page, say) came from something else: the
    // parser's words about it would only puzzle.
    constexpr std::string_view kParseFailure = "failed to parse response body";
    if (auto step = AnswerTypeNextStep(*response)) {
      log::V(4)->Error(answer.error(), kParseFailure);
      return platform::Fail(fmt::format("{}\n{}", kParseFailure, NextStepLine(*step)));
    }
    return LogAndWrap(kParseFailure, answer.error());
  }
  return Fetched{std::move(*response), std::move(*answer)};
}

}  // namespace

Result<Fetched> Fetch(std::string_view handler, const ObjectKind& kind,
                      std::optional<std::string_view> name, std::string_view failure,
                      ItemNames* names, const RequestOptions& request, std::size_t max_bytes) {
  auto fetched = FetchAnswer(handler, kind, name, failure,
                             {.names = names, .request = request, .max_bytes = max_bytes});
  if (!fetched) return platform::Fail(fetched.error());
  return std::move(**fetched);
}

namespace {

// Command output goes out as it is made, a piece at a time.
void PrintPiece(std::string_view piece) { log::Output(piece); }

void PrintAnswer(const platform::json::Answer& answer, const ObjectKind& kind, bool json) {
  if (json) {
    PrintJSONForm(answer, PrintPiece);
  } else {
    PrintYAMLForm(answer, kind, PrintPiece);
  }
}

enum class Form { JSON, YAML, Table, Name, JSONPath, JSONPathFile };

// The forms the reading commands print, in the order help and messages list them.
struct FormEntry {
  std::string_view word;   // matched in any case
  std::string_view value;  // what follows the word and "=", for messages; empty: nothing follows
  Form form;
  bool on_get;
  bool on_list;
};
constexpr FormEntry kForms[] = {
    {"table", "", Form::Table, false, true},
    {"json", "", Form::JSON, true, true},
    {"yaml", "", Form::YAML, true, true},
    {"name", "", Form::Name, true, true},
    {"jsonpath", "TEMPLATE", Form::JSONPath, true, true},
    {"jsonpath-file", "PATH", Form::JSONPathFile, true, true},
};

bool Offered(const FormEntry& entry, bool list) { return list ? entry.on_list : entry.on_get; }

// "json, yaml, name, jsonpath=TEMPLATE or jsonpath-file=PATH": the forms a command prints.
std::string FormWords(bool list) {
  std::vector<std::string> words;
  for (const FormEntry& entry : kForms) {
    if (!Offered(entry, list)) continue;
    words.push_back(entry.value.empty() ? std::string(entry.word)
                                        : fmt::format("{}={}", entry.word, entry.value));
  }
  std::string text;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) text += i + 1 == words.size() ? " or " : ", ";
    text += words[i];
  }
  return text;
}

// The form chosen, with its template for the JSONPath forms.
struct Chosen {
  Form form;
  std::optional<TemplateForm> path;
};

// The form a command prints: the given one in any case, or the command's default when none (or
// an empty one) was given. A form the command does not print is an error, before anything is
// sent: printing another would hand a script something it did not ask for. So is a template that
// is empty or does not parse.
Result<Chosen> ChooseForm(const OutputFormat& format, bool list) {
  const Form fallback = list ? Form::Table : Form::YAML;
  if (!format || format->empty()) return Chosen{fallback, std::nullopt};
  const std::string word = platform::text::ToLower(*format);
  for (const FormEntry& entry : kForms) {
    if (!Offered(entry, list)) continue;
    if (entry.value.empty()) {
      if (word == entry.word) return Chosen{entry.form, std::nullopt};
      continue;
    }
    // The template keeps its case; `-o jsonpath` without one is refused as an empty one.
    if (word != entry.word && !word.starts_with(fmt::format("{}=", entry.word))) continue;
    const std::string_view value =
        std::string_view(*format).substr(std::min(format->size(), entry.word.size() + 1));
    auto path = LoadTemplate(value, entry.form == Form::JSONPathFile);
    if (!path) return platform::Fail(path.error());
    return Chosen{entry.form, std::move(*path)};
  }
  return LogAndFail(fmt::format("unknown output format {}; {} prints {}",
                                platform::text::Quote(*format), list ? "list" : "get",
                                FormWords(list)));
}

// Prints text exactly as it is; nothing at all when it is empty.
void PrintText(const std::string& text) {
  if (!text.empty()) log::OutputExactly(text);
}

// The items' names one a line, under the header "NAME" for the table. Every item is checked before
// anything is printed, so a bad answer never leaves half a table; the lines go out in pieces of
// many. A name from the service is one line whatever it holds: no line break or control sequence
// passes. An answer without items gives the table its header and an empty line, and no names.
Result<void> PrintNames(const ItemNames& names, bool header) {
  std::string rows = header ? "NAME\n" : "";
  rows.reserve(platform::json::kPieceBytes + 4096);
  auto listed = names.ForEach([&rows](std::string_view name) {
    platform::text::AppendEscapedControls(rows, name);
    rows += '\n';
    if (rows.size() >= platform::json::kPieceBytes) {
      log::Output(rows);
      rows.clear();
    }
  });
  if (!listed) return platform::Fail(listed.error());
  if (!*listed && header) rows += '\n';
  PrintText(rows);
  return {};
}

}  // namespace

std::string OutputFlagHelp(bool list) {
  std::string text = "output format: ";
  bool first = true;
  for (const FormEntry& entry : kForms) {
    if (!Offered(entry, list)) continue;
    if (!first) text += ", ";
    first = false;
    text += entry.word;
    if (!entry.value.empty()) fmt::format_to(std::back_inserter(text), "={}", entry.value);
    if (entry.form == (list ? Form::Table : Form::YAML)) text += " (default)";
    // Unlike other tools' "name" form, no resource word comes before it: get and delete take it.
    if (entry.form == Form::Name) text += " (bare names, one a line)";
  }
  return text;
}

std::vector<std::string> OutputFormWords(bool list) {
  std::vector<std::string> words;
  for (const FormEntry& entry : kForms) {
    if (Offered(entry, list))
      words.push_back(std::string(entry.word) + (entry.value.empty() ? "" : "="));
  }
  return words;
}

void PrintJSONForm(const platform::json::Answer& answer, const platform::json::PieceSink& piece) {
  platform::json::Write(answer, {.indent = true}, piece);
}

void PrintYAMLForm(const platform::json::Answer& answer, const ObjectKind& kind,
                   const platform::json::PieceSink& piece) {
  // An empty (null) answer prints as an empty mapping.
  if (answer.Root().kind() == Kind::Null) {
    piece("{}\n");
    return;
  }
  // The index bounds nesting as the emitter does, so every indexed answer has a YAML form.
  (void)platform::yaml::Emit(answer, kind.layout, piece);
}

Result<void> GetObject(const ObjectKind& kind, const std::string& name, const OutputFormat& format,
                       bool ignore_not_found) {
  const std::string handler = HandlerName("get", kind);
  log::V(9)->Outputf("[{}] get {}: {}", handler, kind.noun, name);
  auto chosen = ChooseForm(format, false);
  if (!chosen) return platform::Fail(chosen.error());
  if (auto valid = ValidateURLName(kind.noun, name); !valid) return valid;
  const Form form = chosen->form;
  const std::string failure = fmt::format("failed to get {}", kind.noun);
  Reading reading{.ignore_not_found = ignore_not_found};
  if (chosen->path) reading.keep = chosen->path->path.paths();
  if (form == Form::Name) reading.keep = {{"metadata", "name"}};
  auto fetched = FetchAnswer(handler, kind, std::string_view(name), failure, reading);
  if (!fetched) return platform::Fail(fetched.error());
  if (!*fetched) return {};
  const platform::json::Answer& answer = (*fetched)->answer;
  if (chosen->path) {
    auto text = ApplyTemplate(*chosen->path, answer);
    if (!text) return platform::Fail(text.error());
    PrintText(*text);
  } else if (form == Form::Name) {
    std::optional<std::string> shown;
    if (auto metadata = answer.Root().Find("metadata")) {
      if (auto found = metadata->Find("name"); found && found->kind() == Kind::String) {
        std::string scratch;
        shown = platform::text::EscapeControls(found->text(scratch)) + "\n";
      }
    }
    if (!shown) return LogAndFail(failure + ": the answer has no text metadata.name");
    PrintText(*shown);
  } else {
    PrintAnswer(answer, kind, form == Form::JSON);
  }
  log::V(9)->Outputf("[{}] response: {}", handler, (*fetched)->response.Dump());
  return {};
}

Result<void> ListObjects(const ObjectKind& kind, const OutputFormat& format, bool no_headers) {
  const std::string handler = HandlerName("list", kind);
  log::V(9)->Outputf("[{}] list {}", handler, kind.list_noun);
  auto chosen = ChooseForm(format, true);
  if (!chosen) return platform::Fail(chosen.error());
  const Form form = chosen->form;
  // The table and the names need the items' names only; the rest of a large answer is not held,
  // nor what a template does not read.
  const bool names_only = form == Form::Table || form == Form::Name;
  ItemNames names;
  Reading reading{.names = names_only ? &names : nullptr};
  if (chosen->path) reading.keep = chosen->path->path.paths();
  auto fetched = FetchAnswer(handler, kind, std::nullopt, kind.list_failure, reading);
  if (!fetched) return platform::Fail(fetched.error());
  const Fetched& answer = **fetched;
  if (chosen->path) {
    auto text = ApplyTemplate(*chosen->path, answer.answer);
    if (!text) return platform::Fail(text.error());
    PrintText(*text);
  } else if (!names_only) {
    PrintAnswer(answer.answer, kind, form == Form::JSON);
  } else if (auto printed = PrintNames(names, form == Form::Table && !no_headers); !printed) {
    return LogAndWrap(kind.list_failure, printed.error());
  }
  log::V(9)->Outputf("[{}] response: {}", handler, answer.response.Dump());
  return {};
}

}  // namespace secret
