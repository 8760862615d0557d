#include "cmd/plugin/secret/common/reading.h"

#include <string>
#include <vector>

#include <fmt/format.h>

#include "cmd/plugin/secret/common/handler_steps.h"
#include "cmd/plugin/secret/common/item_names.h"
#include "cmd/plugin/secret/common/logged_failure.h"
#include "cmd/plugin/secret/common/next_step.h"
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
    case Kind::kNull: return "null";
    case Kind::kBool: return "boolean";
    case Kind::kNumber: return "number";
    case Kind::kString: return "string";
    case Kind::kArray: return "array";
    case Kind::kObject: return "object";
  }
  return "value";
}

// What get and list fetched: the answer, and its response for the trace.
struct Fetched {
  Response response;
  platform::json::Answer answer;
};

// Steps shared by get and list: context, request, status test, body read and check. The body is
// closed on every way out by the response's owner. The whole answer is read and checked before
// anything is printed, so a broken answer prints nothing. With `names`, only the items' names are
// kept, there, and the answer returned holds no value.
Result<Fetched> Fetch(std::string_view handler, const ObjectKind& kind,
                      std::optional<std::string_view> name, std::string_view failure,
                      ItemNames* names = nullptr) {
  auto where = ResolveContext();
  if (!where) return platform::Fail(where.error());
  std::string url = ResourceURL(where->endpoint, where->namespace_name, kind.resource, name);
  TraceRequest(handler, kind, *where, url);
  auto response = Send("GET", url, "", *where, failure);
  if (!response) return platform::Fail(response.error());
  if (response->status_code != 200) {
    std::string text = StatusFailure(failure, *response);
    log::V(4)->Errorf("{}", text);
    // The service's reason and the next step go on lines of their own under the error line.
    text += FailureDetails(*response, *where);
    response->body.Close();
    return platform::Fail(std::move(text));
  }
  // Each piece is indexed as it arrives; a fault in the answer is told once all of it was read,
  // so that a transfer that fails says so first.
  const std::size_t announced = response->content_length > 0 ? response->content_length : 0;
  platform::json::AnswerReader reader =
      names != nullptr
          ? platform::json::AnswerReader(ItemNames::Paths(), *names, kMaxAnswerBytes, announced)
          : platform::json::AnswerReader({}, kMaxAnswerBytes, announced);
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
    if (top != Kind::kObject && top != Kind::kNull) {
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

// Command output goes out as it is made, a piece at a time.
void PrintPiece(std::string_view piece) { log::Output(piece); }

void PrintAnswer(const platform::json::Answer& answer, const ObjectKind& kind, bool json) {
  if (json) {
    PrintJSONForm(answer, PrintPiece);
  } else {
    PrintYAMLForm(answer, kind, PrintPiece);
  }
}

enum class Form { kJSON, kYAML, kTable };

// The forms the reading commands print, in the order messages list them.
struct FormEntry {
  std::string_view word;
  Form form;
  bool on_get;
  bool on_list;
};
constexpr FormEntry kForms[] = {
    {"table", Form::kTable, false, true},
    {"json", Form::kJSON, true, true},
    {"yaml", Form::kYAML, true, true},
};

// "json or yaml", "table, json or yaml": the words of the forms a command prints.
std::string FormWords(bool list) {
  std::vector<std::string_view> words;
  for (const FormEntry& entry : kForms) {
    if (list ? entry.on_list : entry.on_get) words.push_back(entry.word);
  }
  std::string text;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) text += i + 1 == words.size() ? " or " : ", ";
    text += words[i];
  }
  return text;
}

// The form a command prints: the given one in any case, or the command's default when none (or
// an empty one) was given. A form the command does not print is an error, before anything is
// sent: printing another would hand a script something it did not ask for.
Result<Form> ChooseForm(const OutputFormat& format, bool list) {
  const Form fallback = list ? Form::kTable : Form::kYAML;
  if (!format || format->empty()) return fallback;
  const std::string word = platform::text::ToLower(*format);
  for (const FormEntry& entry : kForms) {
    if (word == entry.word && (list ? entry.on_list : entry.on_get)) return entry.form;
  }
  return LogAndFail(fmt::format("unknown output format {}; {} prints {}",
                                platform::text::Quote(*format), list ? "list" : "get",
                                FormWords(list)));
}

}  // namespace

void PrintJSONForm(const platform::json::Answer& answer, const platform::json::PieceSink& piece) {
  platform::json::Write(answer, {.indent = true}, piece);
}

void PrintYAMLForm(const platform::json::Answer& answer, const ObjectKind& kind,
                   const platform::json::PieceSink& piece) {
  // An empty (null) answer prints as an empty mapping.
  if (answer.Root().kind() == Kind::kNull) {
    piece("{}\n");
    return;
  }
  // The index bounds nesting as the emitter does, so every indexed answer has a YAML form.
  (void)platform::yaml::Emit(answer, kind.layout, piece);
}

std::string JSONForm(const platform::json::Answer& answer) {
  std::string text;
  PrintJSONForm(answer, [&text](std::string_view piece) { text += piece; });
  return text;
}

std::string YAMLForm(const platform::json::Answer& answer, const ObjectKind& kind) {
  std::string text;
  PrintYAMLForm(answer, kind, [&text](std::string_view piece) { text += piece; });
  return text;
}

Result<void> GetObject(const ObjectKind& kind, const std::string& name,
                       const OutputFormat& format) {
  const std::string handler = HandlerName("get", kind);
  log::V(9)->Outputf("[{}] get {}: {}", handler, kind.noun, name);
  auto form = ChooseForm(format, false);
  if (!form) return platform::Fail(form.error());
  if (auto valid = ValidateURLName(kind.noun, name); !valid) return valid;
  const bool json = *form == Form::kJSON;
  auto fetched =
      Fetch(handler, kind, std::string_view(name), fmt::format("failed to get {}", kind.noun));
  if (!fetched) return platform::Fail(fetched.error());
  PrintAnswer(fetched->answer, kind, json);
  log::V(9)->Outputf("[{}] response: {}", handler, fetched->response.Dump());
  return {};
}

Result<void> ListObjects(const ObjectKind& kind, const OutputFormat& format) {
  const std::string handler = HandlerName("list", kind);
  log::V(9)->Outputf("[{}] list {}", handler, kind.list_noun);
  // The table needs the items' names only; the rest of a large answer is not held.
  auto chosen = ChooseForm(format, true);
  if (!chosen) return platform::Fail(chosen.error());
  const Form form = *chosen;
  const bool table = form == Form::kTable;
  ItemNames names;
  auto fetched = Fetch(handler, kind, std::nullopt, kind.list_failure, table ? &names : nullptr);
  if (!fetched) return platform::Fail(fetched.error());
  if (!table) {
    PrintAnswer(fetched->answer, kind, form == Form::kJSON);
    log::V(9)->Outputf("[{}] response: {}", handler, fetched->response.Dump());
    return {};
  }
  // Every item is checked before anything is printed, so a bad answer never leaves half a table.
  // The rows go out in pieces of many lines. A name from the service is one row whatever it holds:
  // no line break or control sequence passes.
  std::string rows = "NAME\n";
  rows.reserve(platform::json::kPieceBytes + 4096);
  auto listed = names.ForEach([&rows](std::string_view name) {
    platform::text::AppendEscapedControls(rows, name);
    rows += '\n';
    if (rows.size() >= platform::json::kPieceBytes) {
      log::Output(rows);
      rows.clear();
    }
  });
  if (!listed) return LogAndWrap(kind.list_failure, listed.error());
  if (!*listed) rows += '\n';
  if (!rows.empty()) log::Output(rows);
  log::V(9)->Outputf("[{}] response: {}", handler, fetched->response.Dump());
  return {};
}

}  // namespace secret
