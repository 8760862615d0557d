// JSONPath templates: the table of what kubectl 1.33 prints for them, and what reading only the
// paths a template needs keeps.
#include "platform/json/jsonpath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/json/answer_reader.h"

namespace platform::json {
namespace {

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  for (std::size_t from = 0;;) {
    const std::size_t blank = text.find(' ', from);
    words.push_back(text.substr(from, blank - from));
    if (blank == std::string::npos) break;
    from = blank + 1;
  }
  std::sort(words.begin(), words.end());
  return words;
}

// Each template of the table over its answer, read whole and read with only the template's paths.
TEST(JSONPathCases, PrintAsRecorded) {
  const char* source = std::getenv("SECRET_SOURCE_DIR");
  ASSERT_NE(source, nullptr) << "SECRET_SOURCE_DIR is not set";
  std::ifstream file(std::string(source) + "/tests/data/jsonpath_cases.jsonl");
  ASSERT_TRUE(file) << "tests/data/jsonpath_cases.jsonl is missing";
  std::map<std::string, std::string> answers;
  int count = 0;
  for (std::string line; std::getline(file, line);) {
    if (line.empty()) continue;
    const auto record = nlohmann::json::parse(line);
    if (record.contains("about")) continue;
    const std::string name = record.at("answer");
    if (record.contains("json")) {
      answers[name] = record.at("json");
      continue;
    }
    const std::string text = record.at("template");
    SCOPED_TRACE(name + " " + text);
    const nlohmann::json& expected = record.contains("ours") ? record.at("ours") : record;
    auto path = JSONPath::Parse(text);
    if (expected.contains("parse_error")) {
      ASSERT_FALSE(path.has_value());
      EXPECT_EQ(path.error().text(), expected.at("parse_error").get<std::string>());
      ++count;
      continue;
    }
    if (expected.contains("error")) {
      ++count;
      continue;  // refused before the engine (an empty template)
    }
    ASSERT_TRUE(path.has_value()) << path.error().text();
    for (const bool kept : {false, true}) {
      SCOPED_TRACE(kept ? "kept paths" : "whole answer");
      auto answer =
          IndexAnswer(answers.at(name), {.keep = kept ? path->paths() : decltype(path->paths()){}});
      ASSERT_TRUE(answer.has_value()) << answer.error().text();
      auto printed = path->Execute(*answer);
      if (expected.contains("execution_error")) {
        ASSERT_FALSE(printed.has_value()) << *printed;
        EXPECT_EQ(printed.error().text(), expected.at("execution_error").get<std::string>());
      } else {
        ASSERT_TRUE(printed.has_value()) << printed.error().text();
        if (expected.contains("unordered")) {
          EXPECT_EQ(Words(*printed), Words(expected.at("output")));
        } else {
          EXPECT_EQ(*printed, expected.at("output").get<std::string>());
        }
      }
    }
    ++count;
  }
  EXPECT_GE(count, 60);
}

// The paths a template reads are those an answer keeps for it; what it may read anywhere keeps all.
TEST(JSONPath, KeepsThePathsItReads) {
  using Paths = std::vector<std::vector<std::string>>;
  const std::string no_key(1, '\0');  // keeps a range's elements, and nothing in them
  const struct {
    std::string text;
    Paths paths;
  } cases[] = {
      {R"({range .items[*]}{.metadata.name}{"\n"}{end})", {{"items", "*", "metadata", "name"}}},
      {R"({range .items[*]}-{end})", {{"items", "*", no_key}}},
      {"{.metadata.name} {.spec.paths[-1].path}",
       {{"metadata", "name"}, {"spec", "paths", "*", "path"}}},
      {"{.metadata['name','namespace']}", {{"metadata", "name"}, {"metadata", "namespace"}}},
      {"{range .items[*]}{range .spec.tags[*]}{@}{end}{end}",
       {{"items", "*", "spec", "tags", "*"}}},
      {"{.items[?(@.spec.port>1)].metadata.name}", {{"items"}}},
      {"{.spec.*}", {{"spec"}}},
      {"{.spec..name}", {{"spec"}}},
      {"only text", {{no_key}}},
      // A number is printed once for each value before it, and the steps before text may fail:
      // those values are kept.
      {"{.metadata.name 5}", {{"metadata", "name", no_key}}},
      {"{.items[0] \"x\"}", {{"items", "*", no_key}}},
      {"{.metadata..name 5}", {{"metadata"}}},
      // All of it: the whole answer, a descent from the top, a range without its end, a range
      // inside a filter.
      {"{$}", {}},
      {"{..name}", {}},
      {"{range .items[*]}{.a}", {}},
      {"{.items[?(@.a range)]}", {}},
  };
  for (const auto& c : cases) {
    auto path = JSONPath::Parse(c.text);
    ASSERT_TRUE(path.has_value()) << c.text << ": " << path.error().text();
    EXPECT_EQ(path->paths(), c.paths) << c.text;
  }
}

// Ranges inside ranges fail with a reason beyond a depth, instead of exhausting the stack.
TEST(JSONPath, BoundsNesting) {
  std::string ranges;
  for (int i = 0; i < 5000; ++i) ranges += "{range}";
  auto path = JSONPath::Parse(ranges);
  ASSERT_TRUE(path.has_value());
  auto answer = IndexAnswer("{}");
  ASSERT_TRUE(answer.has_value());
  auto printed = path->Execute(*answer);
  ASSERT_FALSE(printed.has_value());
  EXPECT_EQ(printed.error().text(), "more than 1000 ranges inside each other");
}

}  // namespace
}  // namespace platform::json
