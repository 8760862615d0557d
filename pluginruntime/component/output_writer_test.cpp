/*
 * Pins the exact text the output writer puts on its stream for the table, list table, JSON and
 * YAML renderings. Most tests go through one helper that builds a writer, marks the dynamic
 * columns, adds the rows and renders twice into a string stream. Where a test compares both texts,
 * a rendering that altered the stored keys or rows shows up as a different second one. The last
 * two tests build the writer by hand, because they need the options' view of it or a call to
 * SetKeys.
 */
#include "pluginruntime/component/output_writer.h"

#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/json/writer.h"

namespace pluginruntime::component {
namespace {

struct Rendering {
  std::string text;
  std::string again;  // a second Render of the same writer
};

// Options are applied by the factory, before any row is added, so one that changes how AddRow
// stores values covers all the rows. Keys, marks and rows are taken by value because they are
// moved into the writer.
Rendering render(const OutputType& type, std::vector<std::string> keys,
                 std::vector<std::vector<Value>> rows, std::vector<std::string> dynamic = {},
                 std::vector<OutputWriterOption> options = {}) {
  std::ostringstream out;
  auto writer = NewOutputWriterWithOptions(out, type, options, std::move(keys));
  writer->MarkDynamicKeys(std::move(dynamic));
  for (auto& row : rows) writer->AddRow(std::move(row));
  writer->Render();
  std::string first = out.str();
  // Empties the stream but leaves the writer and its rows alone. Without this the second text
  // would be the first rendering followed by the second.
  out.str("");
  writer->Render();
  return {first, out.str()};
}

TEST(OutputWriter, TableIsTheDefaultRendering) {
  // The first column is as wide as "long command", 12 columns, so "COMMAND" gets five blanks of
  // padding before the two-blank gap.
  const std::string want =
      "  COMMAND       LINT  \n"
      "  a             b     \n"
      "  long command  x     \n";
  // "JSON" and "list-table" are near misses of real type names; they must fall back to the table
  // just like the unknown "xml".
  for (const char* type : {"table", "", "JSON", "xml", "list-table"}) {
    auto got = render(type, {"command", "lint"}, {{"a", "b"}, {"long command", "x"}});
    EXPECT_EQ(got.text, want) << type;
    EXPECT_EQ(got.again, want) << type;
  }
}

// Only the empty text counts as empty: the number 0 and null both keep the column, and null prints
// as <nil>, which widens LINT by one blank. A row too short to reach the column does not keep it
// alive.
TEST(OutputWriter, TableDropsDynamicColumnsWithOnlyEmptyTexts) {
  struct Case {
    const char* name;
    std::vector<std::vector<Value>> rows;
    std::vector<OutputWriterOption> options;
    std::string want;
  } cases[] = {
      {"all empty", {{"a", ""}, {"b", ""}}, {}, "  COMMAND  \n  a        \n  b        \n"},
      {"a row without the value counts as empty",
       {{"a", ""}, {"b"}},
       {},
       "  COMMAND  \n  a        \n  b        \n"},
      {"one non-empty text",
       {{"a", ""}, {"b", "x"}},
       {},
       "  COMMAND  LINT  \n  a              \n  b        x     \n"},
      {"a number is never empty",
       {{"a", ""}, {"b", 0}},
       {},
       "  COMMAND  LINT  \n  a              \n  b        0     \n"},
      {"null is never empty", {{"a", nullptr}}, {}, "  COMMAND  LINT   \n  a        <nil>  \n"},
      {"stringified null is not empty either",
       {{"a", nullptr}},
       {WithAutoStringifyFields()},
       "  COMMAND  LINT   \n  a        <nil>  \n"},
      {"no rows", {}, {}, "  COMMAND  \n"},
  };
  for (const auto& c : cases) {
    auto got = render("table", {"command", "lint"}, c.rows, {"lint"}, c.options);
    EXPECT_EQ(got.text, c.want) << c.name;
    // Matters most here: leaving out a column in one Render must not make the next one drop or
    // shift another.
    EXPECT_EQ(got.again, c.want) << c.name;
  }
}

TEST(OutputWriter, TableRowLengths) {
  // A dropped middle column shifts the later cells into place; extra values never show.
  auto got = render("table", {"a", "gone", "c"}, {{"1", "", "3", "extra"}, {"4"}, {}}, {"gone"});
  // The first row loses its empty second cell, so "3" moves under C and "extra" has no column
  // left. The second row prints its single cell without padding for C, and the row without values
  // adds no line at all.
  EXPECT_EQ(got.text,
            "  A  C  \n"
            "  1  3  \n"
            "  4  \n");
  // Without columns nothing is written, not even a line break.
  EXPECT_EQ(render("table", {}, {{"x"}}).text, "");
}

TEST(OutputWriter, TableOfValuesInTheirDefaultTextForm) {
  // The float is the telling cell: 1e6 must come out as 1e+06, not as 1000000.
  auto got = render("table", {"text", "int", "float", "bool"}, {{"t", -3, 1e6, true}});
  EXPECT_EQ(got.text,
            "  TEXT  INT  FLOAT  BOOL  \n"
            "  t     -3   1e+06  true  \n");
}

// Values start three columns after the label width: "name:" plus eight blanks makes 13 for a width
// of ten, and "twelve_bytes:" plus four makes 17 for fourteen. A row that does not reach a column
// adds nothing to its list, not even a separator, so {"a"} leaves "x" with just "2".
TEST(OutputWriter, ListTable) {
  struct Case {
    const char* name;
    std::vector<std::string> keys;
    std::vector<std::vector<Value>> rows;
    std::string want;
  } cases[] = {
      {"label width ten",
       {"name", "x"},
       {{"a", 1}, {"b", 2.5}},
       "  name:        a, b\n"
       "  x:           1, 2.5\n"},
      {"twelve-byte name widens the label to fourteen",
       {"name", "twelve_bytes"},
       {{"a", true}},
       "  name:            a\n"
       "  twelve_bytes:    true\n"},
      {"short rows are skipped, extra values ignored",
       {"name", "x"},
       {{"a"}, {"b", "2", "extra"}},
       "  name:        a, b\n"
       "  x:           2\n"},
      {"names unchanged, padded by characters", {"Näme"}, {{"v"}}, "  Näme:        v\n"},
      {"no rows", {"name"}, {}, "  name:        \n"},
      {"dynamic columns stay", {"lint"}, {{""}}, "  lint:        \n"},
  };
  for (const auto& c : cases) {
    // The mark matters only to the last case, where an all-empty dynamic column keeps its line
    // although the table would drop it. The other cases have no column of that name.
    auto got = render("listtable", c.keys, c.rows, {"lint"});
    EXPECT_EQ(got.text, c.want) << c.name;
    EXPECT_EQ(got.again, c.want) << c.name;
  }
}

// Column names become lower-case keys with "_" for the blank, and object keys come out sorted
// whatever the column order. A value the row lacks leaves its key out, while a null that was
// supplied is written as null. The text ends without a line break.
TEST(OutputWriter, JSON) {
  struct Case {
    const char* name;
    std::vector<std::string> keys;
    std::vector<std::vector<Value>> rows;
    // Stringifying changes the JSON type, not just the look: the number 7 becomes the string "7".
    std::vector<OutputWriterOption> options;
    std::string want;
  } cases[] = {
      {"rewritten, sorted keys",
       {"Display Name", "ID"},
       {{"a", 1}},
       {},
       "[\n  {\n    \"display_name\": \"a\",\n    \"id\": 1\n  }\n]"},
      {"no rows", {"name"}, {}, {}, "[]"},
      {"short and long rows",
       {"b", "a"},
       {{1}, {true, nullptr, "extra"}},
       {},
       "[\n  {\n    \"b\": 1\n  },\n  {\n    \"a\": null,\n    \"b\": true\n  }\n]"},
      {"stringified number",
       {"n"},
       {{7}},
       {WithAutoStringifyFields()},
       "[\n  {\n    \"n\": \"7\"\n  }\n]"},
      {"nested value",
       {"v"},
       {{nlohmann::json::parse(R"({"y":[1],"x":"<"})")}},
       {},
       "[\n  {\n    \"v\": {\n      \"x\": \"\\u003c\",\n      \"y\": [\n        1\n      ]\n    "
       "}\n  }\n]"},
  };
  for (const auto& c : cases) {
    auto got = render("json", c.keys, c.rows, {}, c.options);
    EXPECT_EQ(got.text, c.want) << c.name;
    EXPECT_EQ(got.again, c.want) << c.name;
  }
}

// Same key rewriting, sorting and row-length rules as for JSON, but this text ends with a line
// break.
TEST(OutputWriter, Yaml) {
  struct Case {
    const char* name;
    std::vector<std::string> keys;
    std::vector<std::vector<Value>> rows;
    std::string want;
  } cases[] = {
      {"rewritten, sorted keys",
       {"Display Name", "ID"},
       {{"a", 1}},
       "- display_name: a\n  id: 1\n"},
      {"no rows", {"name"}, {}, "[]\n"},
      {"short and long rows",
       {"b", "a"},
       {{1}, {true, nullptr, "extra"}},
       "- b: 1\n- a: null\n  b: true\n"},
  };
  for (const auto& c : cases) {
    auto got = render("yaml", c.keys, c.rows);
    EXPECT_EQ(got.text, c.want) << c.name;
    EXPECT_EQ(got.again, c.want) << c.name;
  }
}

// NaN has no JSON form, so encoding has to fail. The expected text is taken from a direct encoder
// call on equivalent data, which keeps the encoder's wording out of this test.
TEST(OutputWriter, JsonEncodingFailureIsWrittenAsTheEncodersText) {
  nlohmann::json list = {{{"x", std::numeric_limits<double>::quiet_NaN()}}};
  auto encoded = platform::json::Write(list, {.indent = true});
  // Stops the test here, since error() below may be read only after a failed encoding.
  ASSERT_FALSE(encoded.has_value());
  auto got = render("json", {"x"}, {{std::numeric_limits<double>::quiet_NaN()}});
  EXPECT_EQ(got.text, encoded.error().text());
}

TEST(OutputWriter, OptionsSeeTheNewWriter) {
  std::ostringstream out;
  std::vector<std::string> seen;
  // The first option must see the constructor's keys and not yet "added", which proves both that
  // the keys are in place before the options run and that the options run in order. The column
  // added by the second one then takes the row's second value.
  auto writer = NewOutputWriterWithOptions(
      out, "listtable",
      {[&](outputwriter& w) { seen = w.keys; }, [](outputwriter& w) { w.keys.push_back("added"); }},
      {"name"});
  writer->AddRow({"a", "b"});
  writer->Render();
  EXPECT_EQ(seen, std::vector<std::string>{"name"});
  EXPECT_EQ(out.str(), "  name:        a\n  added:       b\n");
}

TEST(OutputWriter, SetKeysReplacesTheColumns) {
  std::ostringstream out;
  auto writer = NewOutputWriterWithOptions(out, "table", {}, {"old"});
  // The new names replace "old" rather than follow it; otherwise "1" would stand under OLD.
  writer->SetKeys({"new", "other"});
  writer->AddRow({"1", "2"});
  writer->Render();
  EXPECT_EQ(out.str(), "  NEW  OTHER  \n  1    2      \n");
}

}  // namespace
}  // namespace pluginruntime::component
