#include "platform/json/answer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "platform/json/answer_reader.h"
#include "platform/json/answer_writer.h"
#include "platform/json/parse.h"
#include "platform/json/piece_sink.h"
#include "platform/json/quote.h"
#include "platform/json/runs.h"
#include "platform/json/writer.h"

namespace platform::json {
namespace {

// Copies each piece as it comes, since the view points into the writer's buffer, which is cleared
// after the call.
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
      fmt::format("1{}.5", std::string(309, '0')),  // beyond a double
      fmt::format("-{}.5", std::string(300, '9')),
      fmt::format("{}.5", std::string(299, '9')),  // within one
      fmt::format("-{}.5", std::string(299, '9')), std::string(513, '[') + std::string(513, ']'),
      "\"\\u12\"", "{\"a\":}", std::string("1\n\0junk", 8), std::string("{\"a\": \"x\0\"}", 12)};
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
      // Every array written by helper threads, where it may be.
      EXPECT_EQ(Pieces(*index, {.indent = indent, .helpers_from = 1}), *written) << input;
    }
  }
  // 512 levels are taken, as the tree takes them.
  EXPECT_TRUE(IndexAnswer(std::string(512, '[') + std::string(512, ']')));
}

// Large arrays written by helper threads give the text one thread writes, nested arrays and all.
TEST(IndexAnswer, HelpersWriteLargeArraysAsOneThreadDoes) {
  std::string input = R"({"items": [)";
  for (int i = 0; i < 4000; ++i) {
    if (i > 0) input += ',';
    input += fmt::format(
        R"({{"name": "item-{}", "n": {}, "tags": ["a", "b\u00e9", [{}]], "e": {{}}, "z": []}})", i,
        i * 1.5, i);
  }
  input += R"(], "kind": "List", "small": [1, [2, 3]]})";
  auto tree = ParseAnswer(input);
  auto index = IndexAnswer(input);
  ASSERT_TRUE(tree && index);
  for (const bool indent : {true, false}) {
    auto expected = Write(*tree, {.indent = indent});
    ASSERT_TRUE(expected);
    for (const std::size_t from : {std::size_t{1}, input.size() / 2, input.size() + 1}) {
      // Each piece but the last ends a line: the output adds a line break to one that does not.
      std::vector<std::string> pieces;
      Write(*index, {.indent = indent, .helpers_from = from},
            [&](std::string_view piece) { pieces.emplace_back(piece); });
      std::string text;
      for (std::size_t i = 0; i < pieces.size(); ++i) {
        text += pieces[i];
        EXPECT_TRUE(!indent || i + 1 == pieces.size() || pieces[i].ends_with('\n')) << i;
      }
      EXPECT_TRUE(text == *expected) << indent << " " << from;
      EXPECT_TRUE(indent || pieces.size() == 1);
    }
  }
}

// Runs start about kRunBytes apart, from the first element on; an array with an element larger
// than a few runs is not cut, and is written the same on one thread.
TEST(RunStarts, CutsArraysOfSmallElementsOnly) {
  std::string small = "[";
  for (int i = 0; i < 30000; ++i) small += fmt::format("{}\"element {}\"", i > 0 ? "," : "", i);
  small += "]";
  auto index = IndexAnswer(small);
  ASSERT_TRUE(index);
  const std::vector<Answer::Value> starts = RunStarts(index->Root());
  ASSERT_GE(starts.size(), 2u);
  EXPECT_EQ(starts.front().offset(), 1u);
  for (std::size_t i = 1; i < starts.size(); ++i) {
    EXPECT_GE(starts[i].offset() - starts[i - 1].offset(), kRunBytes);
    EXPECT_LT(starts[i].offset() - starts[i - 1].offset(), kRunBytes + 32);
  }
  const std::string large =
      fmt::format(R"({{"items": [1, "{}", 2]}})", std::string(5 * kRunBytes, 'x'));
  auto tree = ParseAnswer(large);
  index = IndexAnswer(large);
  ASSERT_TRUE(tree && index);
  EXPECT_TRUE(RunStarts(*index->Root().Find("items")).empty());
  EXPECT_TRUE(Pieces(*index, {.indent = true, .helpers_from = 1}) ==
              *Write(*tree, {.indent = true}));
}

// A string is written back as it stands only when quoting its text gives those bytes again; the
// text of every string is its unescaped text, whichever way its end was found.
TEST(IndexAnswer, TellsWhichStringsAreWrittenAsTheyStand) {
  const std::string input =
      R"(["", "plain", "0123456789abcdefgh", "a\"b", "<b>", "caf\u00e9", "cafÃ©",)"
      R"( "0123456789abcdefgh\n", "0123456789abcdef&gh"])";
  auto tree = ParseAnswer(input);
  auto index = IndexAnswer(input);
  ASSERT_TRUE(tree && index);
  std::vector<bool> plain;
  std::size_t i = 0;
  std::string scratch;
  for (Answer::Value value : index->Root().children()) {
    plain.push_back(value.plain());
    EXPECT_EQ(value.text(scratch), (*tree)[i++].get<std::string>());
    std::string quoted;
    AppendQuoted(quoted, value.text(scratch));
    if (value.plain()) {
      EXPECT_EQ(quoted, value.literal());
    }
  }
  EXPECT_EQ(plain, (std::vector<bool>{true, true, true, false, false, false, false, false, false}));
}

// The answer read `piece` bytes at a time.
Result<Answer> ReadInPieces(const std::string& input, std::size_t piece,
                            const ParseOptions& options) {
  AnswerReader reader(options, input.size() + 1);
  return reader.ReadWhole(MemorySource(input, piece));
}

// Read as it arrives, in pieces of any size, the answer is taken or refused as the tree takes or
// refuses it whole, with the same text; with only names kept, the bytes are not held, and the
// text of a fault is still the tree's (line and column included).
TEST(AnswerReader, PiecesOfAnySizeAgreeWithTheTree) {
  const ParseOptions names{.keep = {{"items", "*", "metadata", "name"}}};
  const std::vector<std::string> inputs = {
      R"({"items": [{"metadata": {"name": "a\u00e9\"b"}, "spec": [1, 2.5e3, true, null]},
                   {"metadata": {"name": "\ud83d\ude00"}}], "kind": "List"})",
      "\xEF\xBB\xBF{\"items\": []}",
      "{\"items\": [{\"metadata\": {\"name\": \"\xC3\xA9\xE2\x82\"}}]}",
      "\xEF\xBB",
      "{\"a\": \"\xF0\x9F\x98\"}",
      " 7 ",
      "[1 .5]",
      "{} 1",
      "{}x",
      "[1,}",
      "[}",
      "{\"a\":1 \"b\":2}",
      "{,}",
      "{\"a\" 1}",
      "{\"items\": [\n  {\"metadata\": {\"name\": \"a\"}},\n  "
      "{\"metadata\": x}\n]}",
      "{\"items\": [\n  \"a\",\n   1e999]}",
      "{\"a\":\n\n   \"\\q\"}",
      "{\"a\": [1,\n 2\n",
      "{\"a\": \"\\ud800x\"}",
      "[\"\\u12\"]",
      "[tru]",
      "[-]",
      "[01]",
      "[1.]",
      std::string(513, '[') + std::string(513, ']'),
      "\n\n  ",
      "{\"items\": [{\"metadata\": {}}]}x"};
  for (const std::string& input : inputs) {
    for (const ParseOptions& options : {ParseOptions{}, names}) {
      auto tree = ParseAnswer(input, options);
      for (const std::size_t piece :
           {std::size_t{1}, std::size_t{2}, std::size_t{5}, input.size() + 1}) {
        auto read = ReadInPieces(input, piece, options);
        ASSERT_EQ(tree.has_value(), read.has_value()) << input << " / " << piece;
        if (!tree) {
          EXPECT_EQ(read.error().text(), tree.error().text()) << input << " / " << piece;
          continue;
        }
        auto written = Write(*tree, {.indent = true});
        ASSERT_TRUE(written);
        EXPECT_EQ(Pieces(*read), *written) << input << " / " << piece;
      }
    }
  }
}

TEST(AnswerReader, RefusesAnswersBeyondItsLimit) {
  const std::string body = R"({"items": [1, 2, 3]})";
  for (const std::size_t expected : {std::size_t{0}, body.size()}) {
    AnswerReader reader({}, 10, expected);
    std::size_t offset = 0;
    const AnswerSource source = [&](std::span<char> room) -> Result<std::size_t> {
      const std::size_t n = std::min(room.size(), body.size() - offset);
      std::memcpy(room.data(), body.data() + offset, n);
      offset += n;
      return n;
    };
    Result<bool> more = true;
    while (more && *more) more = reader.ReadPiece(source);
    ASSERT_FALSE(more);
    EXPECT_EQ(more.error().text(), "response body is larger than 10 bytes");
    // An announced length beyond the limit fails before anything is read.
    if (expected > 0) {
      EXPECT_EQ(offset, 0u);
    }
  }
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
  // "*" matches an array's elements. An item's own path begins a kept one, so the third item
  // stays, as an empty object.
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
