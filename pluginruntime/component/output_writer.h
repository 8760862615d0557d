// The output writer: rows under named columns, rendered once as a table, a list table, JSON or
// YAML on an output stream.
#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "pluginruntime/component/value.h"

namespace pluginruntime::component {

// Names the rendering: "json", "yaml" and "listtable" select theirs (compared exactly); anything
// else, "table" and the empty text included, selects the table.
using OutputType = std::string;
inline constexpr std::string_view TableOutputType = "table";
inline constexpr std::string_view JSONOutputType = "json";
inline constexpr std::string_view YAMLOutputType = "yaml";
inline constexpr std::string_view ListTableOutputType = "listtable";

class OutputWriter {
 public:
  virtual ~OutputWriter() = default;
  // Appends a row; the value at position i belongs to column i.
  virtual void AddRow(std::vector<Value> values) = 0;
  // Columns the table leaves out when every cell in them is the empty text.
  virtual void MarkDynamicKeys(std::vector<std::string> keys) = 0;
  // Writes the chosen rendering; failures are written as text, nothing is returned.
  virtual void Render() = 0;
  virtual void SetKeys(std::vector<std::string> keys) = 0;
};

// The one implementation. Its fields are open to the options applied at construction.
class outputwriter : public OutputWriter {
 public:
  outputwriter(std::ostream& out, OutputType output_format, std::vector<std::string> keys);

  void AddRow(std::vector<Value> values) override;
  void MarkDynamicKeys(std::vector<std::string> keys) override;
  void Render() override;
  void SetKeys(std::vector<std::string> keys) override;

  std::ostream* out;
  std::vector<std::string> keys;
  std::vector<std::string> dynamicKeys;
  std::vector<std::vector<Value>> values;
  OutputType outputFormat;
  // When set, AddRow stores every value as its default text form.
  bool autoStringifyFields = false;

 private:
  void renderJSON();
  void renderYAML();
  void renderListTable();
  void renderTable();
  nlohmann::json dataStruct();
  void filterDynamicColumns();
  bool allEmptyColumn(std::size_t column) const;
  bool IsDynamic(const std::string& key) const;
};

using OutputWriterOption = std::function<void(outputwriter&)>;

// A writer on `out` for `output_format` and the column names `keys`, after applying `options` in
// order.
std::unique_ptr<OutputWriter> NewOutputWriterWithOptions(
    std::ostream& out, OutputType output_format, const std::vector<OutputWriterOption>& options,
    std::vector<std::string> keys = {});

// Stores every added value as its default text form.
OutputWriterOption WithAutoStringifyFields();

}  // namespace pluginruntime::component
