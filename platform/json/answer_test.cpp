#include "platform/json/answer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "platform/json/answer_writer.h"
#include "platform/json/parse.h"
#include "platform/json/piece_sink.h"
#include "platform/json/writer.h"

namespace platform::json {
namespace {

std::string Pieces(const Answer& answer, const WriteOptions& options = {.indent = true}) {
  std::string text;
  Write(answer, options, [&text](std::string_view piece) { text += piece; });
  return text;
}

// The index takes what the tree takes and prints it the same; it refuses the rest with the
// tree's own text.
TEST(IndexAnswer, AgreesWithTheTree) {
  const std::vector<std::string> inputs = {
      // taken
      R"({"b": 1, "a": [true, false, null], "c": {}, "d": []})", "\xEF\xBB\xBF {\"bom\": 1}",
      R"({"k": 1, "k": 2, "j": {"x": 1}, "j": "last"})",              // the last duplicate stands
      R"({"b": 1, "\u0061": 2, "a\u0000": 3, "\u00e9": 4, "z": 5})",  // escaped keys sort unescaped
      R"({"s": "tab\there \"q\" \\ \/ <&> \u2028 \ud83d\ude00 \u0001"})",
      R"([0, -0, 1.5, -2.5e-3, 1e21, 1E+2, 123456789012345, 9007199254740992, 9007199254740993,
          -9007199254740993, 12345678901234567890123, 1e-400, 0.1e1])",
      "{\"bad\": \"\xFF\xC3\"}",  // invalid UTF-8 becomes U+FFFD, byte by byte
      " \t\r\n42 \n", R"("top")", "null",
      // refused
      "", " ", "{", "[1,]", R"({"a" 1})", R"({"a":1,})", "01", "1.", "-", "+1", ".5", "1e", "tru",
      "nul", R"("\x")", R"("\ud800")", R"("\ud800\u0041")", R"("\udc00")", "\"a\x01\"", "\"open",
      "1e400", "-1e400", "[] x", "{} {}", R"({1: 2})", "[1 2]",
      std::string(513, '[') + std::string(513, ']'), "\"\\u12\"", "{\"a\":}",
      std::string("1\n\0junk", 8), std::string("{\"a\": \"x\0\"}", 12)};
  for (const std::string& input : inputs) {
    auto tree = ParseAnswer(input);
    auto index = IndexAnswer(input);
    ASSERT_EQ(tree.has_value(), index.has_value()) << input;
    if (!tree) {
      EXPECT_EQ(index.error().text(), tree.error().text()) << input;
      continue;
    }
    for (const bool indent : {true, false}) {
      auto written = Write(*tree, {.indent = indent});
      ASSERT_TRUE(written) << input;
      EXPECT_EQ(Pieces(*index, {.indent = indent}), *written) << input;
    }
  }
  // 512 levels are taken, as the tree takes them.
  EXPECT_TRUE(IndexAnswer(std::string(512, '[') + std::string(512, ']')));
}

TEST(IndexAnswer, LargeTextComesInPiecesThatEndAtLineBreaks) {
  std::string body = "{\"items\": [";
  for (int i = 0; i < 40000; ++i) {
    body += fmt::format("{}{{\"metadata\": {{\"name\": \"item-{}\"}}, \"data\": \"{}\"}}",
                        i ? "," : "", i, std::string(40, 'x'));
  }
  body += "]}";
  auto tree = ParseAnswer(body);
  auto index = IndexAnswer(body);
  ASSERT_TRUE(tree && index);
  std::vector<std::string> pieces;
  Write(*index, {.indent = true},
        [&pieces](std::string_view piece) { pieces.emplace_back(piece); });
  ASSERT_GT(pieces.size(), 2u);
  std::string whole;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i + 1 < pieces.size()) {
      EXPECT_EQ(pieces[i].back(), '\n') << i;
      EXPECT_LT(pieces[i].size(), kPieceBytes + 4096) << i;
    }
    whole += pieces[i];
  }
  EXPECT_EQ(whole, Write(*tree, {.indent = true}).value());
}

TEST(IndexAnswer, KeepsOnlyTheNamedPaths) {
  const std::string body = R"({"kind": "List", "items": [
      {"metadata": {"name": "first", "labels": {"a": "b"}}, "spec": [1, 2]},
      {"metadata": {"name": "dropped"}, "metadata": {"name": "sec\u006fnd"}},
      {"spec": {}}]})";
  const ParseOptions names{.keep = {{"items", "*", "metadata", "name"}}};
  auto index = IndexAnswer(body, names);
  ASSERT_TRUE(index) << index.error().text();
  EXPECT_EQ(Pieces(*index, {}), Write(ParseAnswer(body, names).value()).value());
  auto items = index->Root().Find("items");
  ASSERT_TRUE(items);
  std::vector<std::string> found;
  std::string scratch;
  for (Answer::Value item : items->children()) {
    auto metadata = item.Find("metadata");
    auto name = metadata ? metadata->Find("name") : std::nullopt;
    found.emplace_back(name ? name->text(scratch) : "-");
  }
  EXPECT_EQ(found, (std::vector<std::string>{"first", "second", "-"}));
  EXPECT_FALSE(index->Root().Find("kind"));
}

}  // namespace
}  // namespace platform::json
