// The JSON form of every answer in the rendering conformance cases, from the tree and from the
// index.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/json/answer_reader.h"
#include "platform/json/answer_writer.h"
#include "platform/json/parse.h"
#include "platform/json/writer.h"

namespace platform::json {
namespace {

// Each non-empty line of the cases file is one record: a name, the answer as JSON text, and the
// expected indented form. Both writers must give that form byte for byte.
TEST(RenderCases, JsonForm) {
  const char* source = std::getenv("SECRET_SOURCE_DIR");
  ASSERT_NE(source, nullptr) << "SECRET_SOURCE_DIR is not set";
  std::ifstream file(std::string(source) + "/tests/data/render_cases.jsonl");
  ASSERT_TRUE(file) << "tests/data/render_cases.jsonl is missing";
  int count = 0;
  for (std::string line; std::getline(file, line);) {
    if (line.empty()) continue;
    const auto record = nlohmann::json::parse(line);
    const std::string name = record.at("name");
    // The answer is a string inside the record, so its text goes to the answer reader unchanged
    // and the reader itself is under test.
    auto answer = ParseAnswer(record.at("answer").get<std::string>());
    ASSERT_TRUE(answer.has_value()) << name << ": " << answer.error().text();
    auto written = Write(*answer, {.indent = true});
    ASSERT_TRUE(written.has_value()) << name << ": " << written.error().text();
    EXPECT_EQ(*written, record.at("json").get<std::string>()) << name;
    // The same bytes from the indexed answer.
    auto indexed = IndexAnswer(record.at("answer").get<std::string>());
    ASSERT_TRUE(indexed.has_value()) << name << ": " << indexed.error().text();
    std::string pieces;
    // The sink may be called more than once, so the pieces are joined before the comparison.
    Write(*indexed, {.indent = true}, [&pieces](std::string_view piece) { pieces += piece; });
    EXPECT_EQ(pieces, record.at("json").get<std::string>()) << name;
    ++count;
  }
  // A file without records would pass the loop without one check.
  EXPECT_GT(count, 0);
}

}  // namespace
}  // namespace platform::json
