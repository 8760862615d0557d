// JSONPath templates over answers: parsing any template, then applying it to any answer the index
// takes, whole and read a piece at a time with only the template's paths kept. Both must print the
// same text or fail with the same reason, and a reason never shows a string of the answer. An
// input is the template, a NUL byte, then the answer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "fuzz/fuzz_support.h"
#include "platform/json/answer_reader.h"
#include "platform/json/jsonpath.h"
#include "platform/json/parse.h"
#include "platform/json/writer.h"

namespace {

// Steps that make a template's work grow with the answer; with more than two of them inside each
// other an answer of some size takes longer than a run allows, so only their parsing is tried
// (three are applied to answers of a few hundred bytes).
std::size_t Expansions(std::string_view text) {
  std::size_t count = 0;
  for (const std::string_view step : {"..", "*", ":", "range", "?("}) {
    for (std::size_t at = text.find(step); at != std::string_view::npos;
         at = text.find(step, at + 1))
      ++count;
  }
  return count;
}

// Marks every string value of the answer with a DEL byte, which no reason holds unless the
// template does.
void Mark(nlohmann::json& value) {
  if (value.is_string()) {
    value = "\x7f" + value.get<std::string>();
  } else if (value.is_structured()) {
    for (auto& member : value) Mark(member);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\0');
  const std::string_view text = input.substr(0, split);
  auto path = platform::json::JSONPath::Parse(text);
  if (!path || split == std::string_view::npos) return 0;
  const std::string_view body = input.substr(split + 1);
  const std::size_t expansions = Expansions(text);
  if (expansions > 3 || (expansions == 3 && body.size() > 256)) return 0;

  auto whole = platform::json::IndexAnswer(std::string(body));
  if (!whole) return 0;
  auto printed = path->Execute(*whole);

  platform::json::AnswerReader reader({.keep = path->paths()}, body.size() + 1);
  auto kept = reader.ReadWhole(platform::json::MemorySource(body, 7));
  if (!kept) fuzz::Broken("the answer is refused when read with the template's paths", body);
  auto printed_kept = path->Execute(*kept);
  if (printed.has_value() != printed_kept.has_value() || (printed && *printed != *printed_kept) ||
      (!printed && printed.error().text() != printed_kept.error().text())) {
    fuzz::Broken("the template prints otherwise from the kept paths",
                 (printed ? *printed : printed.error().text()) + "\n" +
                     (printed_kept ? *printed_kept : printed_kept.error().text()));
  }
  if (text.find('\x7f') != std::string_view::npos) return 0;

  // The same template over the answer with its strings marked: a reason that showed one of them
  // would show the mark.
  auto tree = platform::json::ParseAnswer(body);
  if (!tree) return 0;
  Mark(*tree);
  auto marked_text = platform::json::Write(*tree);
  if (!marked_text) return 0;
  auto marked = platform::json::IndexAnswer(std::move(*marked_text));
  if (!marked) fuzz::Broken("the marked answer is refused", *marked_text);
  auto reason = path->Execute(*marked);
  if (!reason && reason.error().text().find('\x7f') != std::string::npos)
    fuzz::Broken("an error shows a text of the answer", reason.error().text());
  return 0;
}
