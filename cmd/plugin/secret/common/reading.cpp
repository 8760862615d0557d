#include "cmd/plugin/secret/common/reading.h"

#include <fmt/format.h>

#include "cmd/plugin/secret/common/handler_steps.h"
#include "cmd/plugin/secret/common/transport.h"
#include "cmd/plugin/secret/common/validation.h"
#include "platform/json/parse.h"
#include "platform/json/writer.h"
#include "platform/text/text.h"
#include "platform/yaml/emitter.h"
#include "pluginruntime/log/log.h"

namespace secret {

namespace log = pluginruntime::log;
using platform::Result;
using platform::http::Response;

namespace {

// Steps shared by get and list: context, request, status test, body read and parse. The body is
// closed on every way out by the response's owner.
Result<nlohmann::json> Fetch(std::string_view handler, const ObjectKind& kind, std::optional<std::string_view> name,
                             std::string_view failure, Response& response_out,
                             const platform::json::ParseOptions& parse = {}) {
  auto where = ResolveContext();
  if (!where) return platform::Fail(where.error());
  std::string url = ResourceURL(where->endpoint, where->namespace_name, kind.resource, name);
  TraceRequest(handler, kind, *where, url);
  auto response = Send("GET", url, "", *where, failure);
  if (!response) return platform::Fail(response.error());
  response_out = std::move(*response);
  if (response_out.status_code != 200) {
    std::string text = StatusFailure(failure, response_out);
    log::V(4)->Errorf("{}", text);
    // The service's reason goes on its own line under the error line.
    if (auto reason = ServiceReason(response_out)) text.append("\n").append(ReasonLine(*reason));
    response_out.body.Close();
    return platform::Fail(std::move(text));
  }
  auto body = ReadBody(response_out, kMaxAnswerBytes);
  if (!body) return platform::Fail(LogAndWrap("failed to read response body", body.error()));
  auto answer = platform::json::ParseAnswer(*body, parse);
  if (answer && !answer->is_object() && !answer->is_null()) {
    answer = platform::Fail(fmt::format("expected an object or null at the top level, found {}", answer->type_name()));
  }
  if (!answer) return platform::Fail(LogAndWrap("failed to parse response body", answer.error()));
  return std::move(*answer);
}

// Renders the answer in the requested form and prints it. The parsed answer is released before
// printing: it is several times the size of the text, and the text is copied on its way out.
Result<void> PrintAnswer(nlohmann::json& answer, const ObjectKind& kind, bool json) {
  Result<std::string> text = json ? JSONForm(answer) : YAMLForm(answer, kind);
  nlohmann::json().swap(answer);
  if (!text) {
    return platform::Fail(
        LogAndWrap(json ? "failed to encode output to JSON" : "failed to encode output to YAML", text.error()));
  }
  log::Outputf("{}", *text);
  return {};
}

enum class Form { kJson, kYaml, kTable };

// The form a command prints. A format the command does not print falls back to its default, with
// a warning, so that a typo is not silently taken for a choice.
Form ChooseForm(const OutputFormat& format, Form fallback) {
  if (!format) return fallback;
  const std::string word = platform::text::ToLower(*format);
  if (word == "json") return Form::kJson;
  if (word == "yaml") return Form::kYaml;
  if (word == "table" && fallback == Form::kTable) return Form::kTable;
  log::DefaultLogger().Warningf("unknown output format {}; printing {}", platform::text::Quote(*format),
                                fallback == Form::kTable ? "the table of names" : "YAML");
  return fallback;
}

}  // namespace

Result<std::string> JSONForm(const nlohmann::json& answer) {
  return platform::json::Write(answer, {.indent = true});
}

Result<std::string> YAMLForm(const nlohmann::json& answer, const ObjectKind& kind) {
  // An empty (null) answer prints as an empty mapping.
  if (answer.is_null()) return platform::yaml::Emit(nlohmann::json::object(), kind.layout);
  return platform::yaml::Emit(answer, kind.layout);
}

Result<std::optional<std::vector<std::string>>> ItemNames(const nlohmann::json& answer) {
  if (!answer.is_object()) return std::nullopt;
  auto items = answer.find("items");
  if (items == answer.end() || !items->is_array()) return std::nullopt;
  std::vector<std::string> names;
  names.reserve(items->size());
  for (std::size_t i = 0; i < items->size(); ++i) {
    const nlohmann::json& item = (*items)[i];
    const nlohmann::json* name = nullptr;
    if (item.is_object()) {
      auto metadata = item.find("metadata");
      if (metadata != item.end() && metadata->is_object()) {
        auto found = metadata->find("name");
        if (found != metadata->end() && found->is_string()) name = &*found;
      }
    }
    if (name == nullptr) return platform::Fail(fmt::format("item {} of the answer has no text metadata.name", i));
    names.push_back(name->get<std::string>());
  }
  return names;
}

Result<void> GetObject(const ObjectKind& kind, const std::string& name, const OutputFormat& format) {
  const std::string handler = HandlerName("get", kind);
  log::V(9)->Outputf("[{}] get {}: {}", handler, kind.noun, name);
  if (auto valid = ValidateURLName(kind.noun, name); !valid) return valid;
  const bool json = ChooseForm(format, Form::kYaml) == Form::kJson;
  Response response;
  auto answer = Fetch(handler, kind, std::string_view(name), fmt::format("failed to get {}", kind.noun), response);
  if (!answer) return platform::Fail(answer.error());
  auto printed = PrintAnswer(*answer, kind, json);
  if (!printed) return printed;
  log::V(9)->Outputf("[{}] response: {}", handler, response.Dump());
  return {};
}

Result<void> ListObjects(const ObjectKind& kind, const OutputFormat& format) {
  const std::string handler = HandlerName("list", kind);
  log::V(9)->Outputf("[{}] list {}", handler, kind.list_noun);
  Response response;
  // The table needs the items' names only; the rest of a large answer is not held.
  const Form form = ChooseForm(format, Form::kTable);
  const bool table = form == Form::kTable;
  platform::json::ParseOptions parse;
  if (table) parse.keep = {{"items", "*", "metadata", "name"}};
  auto answer = Fetch(handler, kind, std::nullopt, kind.list_failure, response, parse);
  if (!answer) return platform::Fail(answer.error());
  if (!table) {
    auto printed = PrintAnswer(*answer, kind, form == Form::kJson);
    if (!printed) return printed;
    log::V(9)->Outputf("[{}] response: {}", handler, response.Dump());
    return {};
  }
  auto names = ItemNames(*answer);
  nlohmann::json().swap(*answer);
  // Every item is checked before anything is printed, so a bad answer never leaves half a table.
  if (!names) return platform::Fail(LogAndWrap(kind.list_failure, names.error()));
  if (!*names) {
    log::Outputf("NAME\n\n");
    return {};
  }
  log::Outputf("NAME");
  // A name from the service is one row whatever it holds: no line break or control sequence passes.
  for (const std::string& item : **names) log::Outputf("{}\n", platform::text::EscapeControls(item));
  log::V(9)->Outputf("[{}] response: {}", handler, response.Dump());
  return {};
}

}  // namespace secret
