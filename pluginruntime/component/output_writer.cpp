/*
 * Collects rows of values under a list of keys and writes them to a stream in the form chosen at
 * construction. JSON and YAML share one list of objects, the list table prints one line per key,
 * and any other format gets the plain table. Rendering changes the writer: JSON and YAML rewrite
 * the stored keys, and the plain table replaces both keys and rows as it drops empty dynamic
 * columns.
 */
#include "pluginruntime/component/output_writer.h"

#include <algorithm>
#include <utility>

#include <utf8proc.h>

#include "platform/json/writer.h"
#include "platform/text/text.h"
#include "platform/yaml/emitter.h"
#include "pluginruntime/component/styling.h"
#include "pluginruntime/component/table_writer.h"

namespace pluginruntime::component {
namespace {

// JSON and YAML keys: blanks become underscores, then lower case.
std::string ObjectKey(std::string_view column) {
  std::string out;
  out.reserve(column.size());
  for (std::size_t i = 0; i < column.size();) {
    auto cp = platform::text::DecodeAt(column, i);
    // A byte that does not decode is copied as it is instead of failing the key. "First Name"
    // becomes "first_name".
    if (!cp.valid) {
      out += column[i];
    } else if (cp.value == U' ') {
      out += '_';
    } else {
      platform::text::AppendUTF8(
          out, static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(cp.value))));
    }
    i += cp.length;
  }
  return out;
}

}  // namespace

// Only the stream's address is kept, so the stream must outlive the writer.
outputwriter::outputwriter(std::ostream& out, OutputType output_format,
                           std::vector<std::string> keys)
    : out(&out), keys(std::move(keys)), outputFormat(std::move(output_format)) {}

void outputwriter::SetKeys(std::vector<std::string> new_keys) { keys = std::move(new_keys); }

void outputwriter::MarkDynamicKeys(std::vector<std::string> new_keys) {
  dynamicKeys = std::move(new_keys);
}

void outputwriter::AddRow(std::vector<Value> row) {
  // Conversion happens as a row arrives, so the flag has no effect on rows added before it is set.
  if (autoStringifyFields)
    for (auto& value : row) value = Value(value.Text());
  values.push_back(std::move(row));
}

void outputwriter::Render() {
  if (outputFormat == JSONOutputType) {
    renderJSON();
  } else if (outputFormat == YAMLOutputType) {
    renderYAML();
  } else if (outputFormat == ListTableOutputType) {
    renderListTable();
  } else {
    renderTable();
  }
}

nlohmann::json outputwriter::dataStruct() {
  for (auto& key : keys) key = ObjectKey(key);
  nlohmann::json list = nlohmann::json::array();
  for (const auto& row : values) {
    nlohmann::json object = nlohmann::json::object();
    // Cells beyond the keys are left out, and a short row lacks the later members. Two columns
    // whose names fold to the same key share one member, the later cell winning.
    std::size_t count = std::min(row.size(), keys.size());
    for (std::size_t i = 0; i < count; ++i) object[keys[i]] = row[i].ToJSON();
    list.push_back(std::move(object));
  }
  return list;
}

void outputwriter::renderJSON() {
  nlohmann::json list = dataStruct();
  if (list.empty()) {
    *out << "[]";
    return;
  }
  auto text = platform::json::Write(list, {.indent = true});
  *out << (text ? *text : text.error().text());
}

void outputwriter::renderYAML() {
  nlohmann::json list = dataStruct();
  if (list.empty()) {
    *out << "[]\n";
    return;
  }
  auto text = platform::yaml::Emit(list, platform::yaml::Layout::Wide);
  *out << (text ? *text : text.error().text());
}

void outputwriter::renderListTable() {
  std::size_t label_width = 10;
  // The 2 covers the colon and one blank, so keys up to 8 bytes fit the minimum of 10 and an
  // 11-byte key widens it to 13.
  for (const auto& key : keys) label_width = std::max(label_width, key.size() + 2);
  std::string text;
  for (std::size_t column = 0; column < keys.size(); ++column) {
    std::string joined;
    // A flag, not joined.empty(), decides on the separator, so an empty first value still gets its
    // comma: "" and "x" give ", x".
    bool first = true;
    for (const auto& row : values) {
      if (column >= row.size()) continue;
      if (!first) joined += ", ";
      joined += row[column].Text();
      first = false;
    }
    text += "  ";
    text += Rpad(keys[column] + ":", static_cast<int>(label_width));
    text += "   ";
    text += joined;
    text += '\n';
  }
  *out << text;
}

bool outputwriter::IsDynamic(const std::string& key) const {
  return std::find(dynamicKeys.begin(), dynamicKeys.end(), key) != dynamicKeys.end();
}

// With no rows at all this is true, so a table without rows loses every dynamic column.
bool outputwriter::allEmptyColumn(std::size_t column) const {
  // A row without a value in the column has nothing to show there, so it counts as empty.
  return std::all_of(values.begin(), values.end(), [column](const std::vector<Value>& row) {
    return column >= row.size() || row[column].IsEmptyText();
  });
}

void outputwriter::filterDynamicColumns() {
  std::vector<std::size_t> kept;
  std::vector<std::string> kept_keys;
  for (std::size_t column = 0; column < keys.size(); ++column) {
    if (IsDynamic(keys[column]) && allEmptyColumn(column)) continue;
    kept.push_back(column);
    kept_keys.push_back(keys[column]);
  }
  std::vector<std::vector<Value>> kept_values;
  kept_values.reserve(values.size());
  for (auto& row : values) {
    std::vector<Value> kept_row;
    // kept ascends and a short row lacks only its last columns, so cells stay under their keys.
    // With keys A, B, C and B dropped, kept is 0 and 2, and a two-cell row keeps just its first
    // cell.
    for (std::size_t column : kept)
      if (column < row.size()) kept_row.push_back(std::move(row[column]));
    kept_values.push_back(std::move(kept_row));
  }
  keys = std::move(kept_keys);
  values = std::move(kept_values);
}

void outputwriter::renderTable() {
  // Must come first, since the header and the cells are both taken from the filtered state.
  filterDynamicColumns();
  std::vector<std::vector<std::string>> rows;
  rows.reserve(values.size());
  for (const auto& row : values) {
    std::vector<std::string> cells;
    cells.reserve(row.size());
    for (const auto& value : row) cells.push_back(value.Text());
    rows.push_back(std::move(cells));
  }
  *out << RenderTable(keys, rows);
}

std::unique_ptr<OutputWriter> NewOutputWriterWithOptions(
    std::ostream& out, OutputType output_format, const std::vector<OutputWriterOption>& options,
    std::vector<std::string> keys) {
  auto writer = std::make_unique<outputwriter>(out, std::move(output_format), std::move(keys));
  // Options run in the given order before the caller can add a row, so WithAutoStringifyFields
  // reaches every row.
  for (const auto& option : options) option(*writer);  // applyOptions
  return writer;
}

OutputWriterOption WithAutoStringifyFields() {
  return [](outputwriter& writer) { writer.autoStringifyFields = true; };
}

}  // namespace pluginruntime::component
