#include "platform/json/fault_text.h"

#include <fmt/format.h>

#include <charconv>

#include "platform/json/parse.h"

namespace platform::json {

std::string FaultText(const Indexer& indexer, std::string_view window, Place place,
                      std::size_t max_depth) {
  if (indexer.too_deep()) return fmt::format("json: nesting deeper than {} levels", max_depth);
  using Phase = Indexer::Phase;
  const std::optional<bool> object = indexer.in_object();
  std::string_view prefix;
  switch (indexer.phase()) {
    case Phase::Start:
    case Phase::Done: break;
    case Phase::Value:
      if (object) {
        prefix = *object ? "{\"\":" : (indexer.first() ? "[" : "[[],");
      } else if (place.line > 1 || place.column > 0) {
        // Not the answer's first byte, so not a byte order mark.
        prefix = " ";
      }
      break;
    case Phase::First: prefix = object.value_or(false) ? "{" : "["; break;
    case Phase::Key: prefix = indexer.first() ? "{" : "{\"\":[],"; break;
    case Phase::After: prefix = !object ? "[]" : (*object ? "{\"\":[]" : "[[]"); break;
  }
  std::string probe(prefix);
  probe.append(window);
  auto parsed = ParseAnswer(probe);
  if (parsed) return "json: invalid answer";
  std::string text = parsed.error().text();
  // "... at line L, column C: ..." in the probe's terms.
  constexpr std::string_view kLine = "at line ";
  constexpr std::string_view kColumn = ", column ";
  const std::size_t at = text.find(kLine);
  if (at == std::string::npos) return text;
  const std::size_t line_at = at + kLine.size();
  std::size_t line = 0;
  auto [line_end, line_error] =
      std::from_chars(text.data() + line_at, text.data() + text.size(), line);
  if (line_error != std::errc() ||
      !std::string_view(line_end, text.data() + text.size()).starts_with(kColumn))
    return text;
  const char* column_at = line_end + kColumn.size();
  std::size_t column = 0;
  auto [column_end, column_error] = std::from_chars(column_at, text.data() + text.size(), column);
  if (column_error != std::errc()) return text;
  std::size_t real_line = place.line + line - 1;
  // A column of 0 on the probe's first line is the tree reader's own: it gives it back a line
  // break it read ahead, and then counts from 0 on the line before.
  std::size_t real_column =
      line == 1 && column > 0 ? place.column + column - prefix.size() : column;
  return fmt::format("{}{}{}{}{}", text.substr(0, line_at), real_line, kColumn, real_column,
                     std::string_view(column_end, text.data() + text.size()));
}

}  // namespace platform::json
