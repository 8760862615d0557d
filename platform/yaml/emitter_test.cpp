#include "platform/yaml/emitter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "platform/json/answer_reader.h"
#include "platform/json/exact_integer.h"
#include "platform/json/parse.h"

namespace platform::yaml {
namespace {

// Answers as the answer parser gives them: doubles, and integers beyond a double's reach exact.
nlohmann::json Answer(std::string_view text) {
  auto answer = json::ParseAnswer(text);
  // The streamed operand is evaluated only when the expectation fails, so error() is not called on
  // a result that holds a value.
  EXPECT_TRUE(answer.has_value()) << answer.error().text();
  return answer.value_or(nullptr);
}

// Uses EXPECT because gtest's ASSERT macros return without a value and so do not compile in a
// function that returns a string. After an Emit error the result is empty text, so the caller's
// comparison normally fails too and shows which case it was.
std::string Wide(const nlohmann::json& value) {
  auto out = Emit(value, Layout::Wide);
  EXPECT_TRUE(out.has_value()) << out.error().text();
  return out.value_or("");
}

std::string Compact(const nlohmann::json& value) {
  auto out = Emit(value, Layout::Compact);
  EXPECT_TRUE(out.has_value()) << out.error().text();
  return out.value_or("");
}

TEST(Emit, RenderCases) {
  const char* source = std::getenv("SECRET_SOURCE_DIR");
  ASSERT_NE(source, nullptr) << "SECRET_SOURCE_DIR is not set";
  std::ifstream file(std::string(source) + "/tests/data/render_cases.jsonl");
  ASSERT_TRUE(file) << "tests/data/render_cases.jsonl is missing";
  int count = 0;
  for (std::string line; std::getline(file, line);) {
    if (line.empty()) continue;
    const auto record = nlohmann::json::parse(line);
    const std::string name = record.at("name");
    auto answer = Answer(record.at("answer").get<std::string>());
    if (answer.is_null()) answer = nlohmann::json::object();
    EXPECT_EQ(Wide(answer), record.at("wide").get<std::string>()) << name;
    EXPECT_EQ(Compact(answer), record.at("compact").get<std::string>()) << name;
    // The same bytes from the indexed answer (an empty answer is the caller's to print).
    auto indexed = json::IndexAnswer(record.at("answer").get<std::string>());
    ASSERT_TRUE(indexed.has_value()) << name << ": " << indexed.error().text();
    if (indexed->Root().kind() == json::Answer::Kind::Null) continue;
    // Also with every sequence written by helper threads, where it may be.
    for (const std::size_t helpers_from : {json::kHelpersFrom, std::size_t{1}}) {
      for (const auto& [layout, field] :
           {std::pair{Layout::Wide, "wide"}, std::pair{Layout::Compact, "compact"}}) {
        std::string pieces;
        ASSERT_TRUE(Emit(
            *indexed, layout, [&pieces](std::string_view piece) { pieces += piece; },
            helpers_from));
        EXPECT_EQ(pieces, record.at(field).get<std::string>()) << name << " " << field;
      }
    }
    ++count;
  }
  EXPECT_GT(count, 0);
}

// A large list written by helper threads is the text one thread writes, in pieces that each end a
// line; items of every kind follow one another across the runs, also items that end at the start
// of a line (a literal block that keeps its final line break, as a PEM certificate does), and the
// list may be the top-level value or the first item of another (too large to share: more than a
// few runs, with a long last item).
TEST(Emit, HelpersWriteLargeSequencesAsOneThreadDoes) {
  const std::string pem =
      R"(-----BEGIN CERTIFICATE-----\nMIIBszCCAVmgAwIBAgIUQ2VydGlmaWNhdGUtMDAw\n-----END CERTIFICATE-----\n)";
  std::string items;
  std::size_t first_items = 0;  // the first 400 items
  for (int i = 0; i < 8000; ++i) {
    if (i == 400) first_items = items.size();
    if (i > 0) items += ',';
    switch (i % 8) {
      case 0:
        items += fmt::format(R"({{"name": "item-{}", "notes": "{}", "tags": ["a", [{}], {{}}]}})",
                             i, std::string(100, 'x') + " folded " + std::string(90, 'y'), i);
        break;
      case 1: items += fmt::format(R"([[{}, "two\nlines"], []])", i); break;
      case 2: items += R"("")"; break;
      case 3: items += fmt::format(R"({{"k": {{"deep": [{}]}}, "e": []}})", i); break;
      case 4:
        items += fmt::format(R"({{"data": {{"tls.crt": "{}"}}, "name": "c-{}"}})", pem, i);
        break;
      case 5: items += fmt::format(R"("{}")", pem); break;
      case 6: items += fmt::format(R"(["  indented\n", "kept\n\n", {{"z": "{}"}}])", pem); break;
      default: items += fmt::format(R"("- {}: #")", i); break;
    }
  }
  // The list under a key is held to the tree's text, and written with helpers from its first
  // byte and from half its size; in the other places, the one-thread text of the index (the same,
  // as above) is cheaper to make. A list at the top starts its first run at the document's start;
  // a list in a list, after its dash.
  const std::string in_mapping = R"({"items": [)" + items + R"(], "kind": "List"})";
  std::string at_top = "[";
  at_top.append(items, 0, first_items).append("]");
  std::string nested = "[[";
  nested.append(items, 0, first_items).append(",\"").append(1'040'000, 'x').append("\"], 1]");
  // Every item ends with a literal block: so does the item before each run.
  std::string literal_ends = R"({"certificates": [)";
  for (int i = 0; i < 3000; ++i) {
    if (i > 0) literal_ends += ',';
    if (i % 2 == 0) {
      literal_ends += fmt::format(R"({{"tls.crt": "{}"}})", pem);
    } else {
      literal_ends += fmt::format(R"("{}")", pem);
    }
  }
  literal_ends += "]}";
  const std::pair<std::string, std::vector<std::size_t>> answers[] = {
      {in_mapping, {1, in_mapping.size() / 2}},
      {at_top, {1}},
      {literal_ends, {1}},
      {nested, {1}},
  };
  const auto pieces_of = [](const json::Answer& answer, Layout layout, std::size_t from) {
    std::vector<std::string> pieces;
    EXPECT_TRUE(Emit(
        answer, layout, [&pieces](std::string_view piece) { pieces.emplace_back(piece); }, from));
    return pieces;
  };
  for (const auto& [text, froms] : answers) {
    auto indexed = json::IndexAnswer(text);
    ASSERT_TRUE(indexed.has_value());
    for (const Layout layout : {Layout::Wide, Layout::Compact}) {
      std::string expected;
      for (const std::string& piece : pieces_of(*indexed, layout, 0)) expected += piece;
      if (text == in_mapping) {
        auto from_tree = Emit(Answer(text), layout);
        ASSERT_TRUE(from_tree.has_value());
        ASSERT_TRUE(expected == *from_tree);
      }
      for (const std::size_t from : froms) {
        std::string joined;
        for (const std::string& piece : pieces_of(*indexed, layout, from)) {
          EXPECT_TRUE(piece.ends_with('\n'));
          joined += piece;
        }
        EXPECT_TRUE(joined == expected) << text.substr(0, 2) << " " << from;
      }
    }
  }
}

// One string value under a key, in both layouts (they agree on short single-line text).
std::string Value(const std::string& text) {
  // For "a:b" the output is "k: a:b" and a line break, 7 bytes; substr(3, 3) leaves "a:b". Short
  // values are needed because Compact folds long ones, and single-line values because the layouts
  // indent blocks differently.
  std::string wide = Wide(nlohmann::json{{"k", text}});
  EXPECT_EQ(wide, Compact(nlohmann::json{{"k", text}})) << text;
  return wide.substr(3, wide.size() - 4);  // without "k: " and the final line break
}

TEST(Emit, StringQuoting) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      // Plain where the text reads back as itself.
      {"hello world", "hello world"},
      {"a:b", "a:b"},
      {"http://x.io/y?z=1#f", "http://x.io/y?z=1#f"},
      {"a&b <tag>", "a&b <tag>"},
      {"-x", "-x"},
      {"1.2.3", "1.2.3"},
      {"tRUE", "tRUE"},
      {"0x", "0x"},
      {".", "."},
      {"caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac", "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac"},
      // Double quotes where plain text would read as another type.
      {"", "\"\""},
      {"~", "\"~\""},
      {"null", "\"null\""},
      {"NULL", "\"NULL\""},
      {"true", "\"true\""},
      {"False", "\"False\""},
      {"yes", "\"yes\""},
      {"Y", "\"Y\""},
      {"n", "\"n\""},
      {"On", "\"On\""},
      {"OFF", "\"OFF\""},
      {"<<", "\"<<\""},
      {"123", "\"123\""},
      {"-7", "\"-7\""},
      {"+1", "\"+1\""},
      {"1_000", "\"1_000\""},
      {"0x1F", "\"0x1F\""},
      {"0X1f", "\"0X1f\""},
      {"0o17", "\"0o17\""},
      {"0b101", "\"0b101\""},
      {"-0b101", "\"-0b101\""},
      {"017", "\"017\""},
      {"08", "\"08\""},
      {"99999999999999999999999", "\"99999999999999999999999\""},
      {"3.5", "\"3.5\""},
      {"1e3", "\"1e3\""},
      {"1.", "\"1.\""},
      {".5", "\".5\""},
      {"._5", "\"._5\""},
      {"+.5e-3", "\"+.5e-3\""},
      {".inf", "\".inf\""},
      {"-.Inf", "\"-.Inf\""},
      {".NaN", "\".NaN\""},
      {"1:20", "\"1:20\""},
      {"-1:20:30.5", "\"-1:20:30.5\""},
      {"2024-01-01", "\"2024-01-01\""},
      {"2024-1-2", "\"2024-1-2\""},
      {"2024-01-01T10:00:00Z", "\"2024-01-01T10:00:00Z\""},
      {"2024-01-01t10:00:00.5+02:00", "\"2024-01-01t10:00:00.5+02:00\""},
      {"2024-01-01 10:00:00", "\"2024-01-01 10:00:00\""},
      // Not timestamps: bad day, missing zone after T.
      {"2023-02-29", "2023-02-29"},
      {"2024-01-01T10:00:00", "2024-01-01T10:00:00"},
      // Single quotes where plain text is not allowed for other reasons.
      {"- dash", "'- dash'"},
      {"-", "'-'"},
      {"a: b", "'a: b'"},
      {"a:", "'a:'"},
      {"a #b", "'a #b'"},
      {"#hash", "'#hash'"},
      {"!bang", "'!bang'"},
      {"&amp", "'&amp'"},
      {"*star", "'*star'"},
      {"%pct", "'%pct'"},
      {"@at", "'@at'"},
      {"`tick", "'`tick'"},
      {"|pipe", "'|pipe'"},
      {">gt", "'>gt'"},
      {"[x]", "'[x]'"},
      {"{x}", "'{x}'"},
      {"'q'", "'''q'''"},
      {"\"dq\"", "'\"dq\"'"},
      {"? x", "'? x'"},
      {"---", "'---'"},
      {"...x", "'...x'"},
      {" lead", "' lead'"},
      {"trail ", "'trail '"},
      // Double quotes with escapes for controls and characters written escaped.
      {"a\tb", "\"a\\tb\""},
      {std::string("\0\x01\x1b\x7f", 4), "\"\\0\\x01\\e\\x7F\""},
      {"a\rb", "\"a\\rb\""},
      {"\xc2\x85", "\"\\N\""},
      {"a\xe2\x80\xa8"
       "b",
       "\"a\\Lb\""},
      {"\xef\xbb\xbfx", "\"\\uFEFFx\""},
      {"\xf0\x9f\x98\x80", "\"\\U0001F600\""},
      {"a\xff"
       "b",
       "a\xef\xbf\xbd"
       "b"},
      {"say \"hi\"\t", "\"say \\\"hi\\\"\\t\""},
  };
  for (const auto& c : cases) EXPECT_EQ(Value(c.in), c.out) << c.in;
}

TEST(Emit, LiteralBlocks) {
  struct Case {
    std::string in;
    std::string wide;
    std::string compact;
  };
  // The sign after the bar tells a reader what to do with final line breaks: "-" for text without
  // one, no sign for exactly one, "+" when there are more or when the text is nothing but a break.
  // A digit appears when the text starts with a blank or a break, since a reader would otherwise
  // work out the indentation from the first non-empty line and take the leading blank as part of
  // it. The digit is 4 in Wide and 2 in Compact for a key at the top level.
  const Case cases[] = {
      {"a\nb", "k: |-\n    a\n    b\n", "k: |-\n  a\n  b\n"},
      {"a\nb\n", "k: |\n    a\n    b\n", "k: |\n  a\n  b\n"},
      {"a\n\n", "k: |+\n    a\n\n", "k: |+\n  a\n\n"},
      {"\n", "k: |4+\n\n", "k: |2+\n\n"},
      {"a\n\nb", "k: |-\n    a\n\n    b\n", "k: |-\n  a\n\n  b\n"},
      {" lead\nx", "k: |4-\n     lead\n    x\n", "k: |2-\n   lead\n  x\n"},
      {"a\n b", "k: |-\n    a\n     b\n", "k: |-\n  a\n   b\n"},
      // Blanks before a break, a trailing blank or a control character: double quotes.
      {"a \nb", "k: \"a \\nb\"\n", "k: \"a \\nb\"\n"},
      {"a\nb ", "k: \"a\\nb \"\n", "k: \"a\\nb \"\n"},
      {"a\tb\nc", "k: \"a\\tb\\nc\"\n", "k: \"a\\tb\\nc\"\n"},
  };
  for (const auto& c : cases) {
    nlohmann::json value = {{"k", c.in}};
    EXPECT_EQ(Wide(value), c.wide) << c.in;
    EXPECT_EQ(Compact(value), c.compact) << c.in;
  }
}

TEST(Emit, LiteralIndentationIndicatorReadsBackUnderSequencesAndNestedKeys) {
  // The indicator is the distance from the holder's indentation to the block's.
  const auto value = nlohmann::json::array({" a\nb", {{"k", " c\nd"}}});
  // Inside a sequence item both layouts put the block 2 columns past its holder, so the outputs
  // are equal. In the second item k starts at column 2, counted from 0, and the block at column 4;
  // the line " c" therefore has 5 blanks, 4 of indentation and 1 of its own.
  EXPECT_EQ(Wide(value), "- |2-\n   a\n  b\n- k: |2-\n     c\n    d\n");
  EXPECT_EQ(Compact(value), "- |2-\n   a\n  b\n- k: |2-\n     c\n    d\n");
  const auto top = nlohmann::json(" a\n");
  // A string at the top has no key or dash to measure from, so the indicator is the layout's full
  // step, 4 or 2.
  EXPECT_EQ(Wide(top), "|4\n     a\n");
  EXPECT_EQ(Compact(top), "|2\n   a\n");
}

TEST(Emit, Numbers) {
  struct Case {
    double in;
    std::string out;
  };
  const Case cases[] = {
      {0.0, "0"},
      {-0.0, "-0"},
      {1.0, "1"},
      {42.0, "42"},
      {-0.25, "-0.25"},
      {123456.0, "123456"},
      {1e6, "1e+06"},
      {1234567.0, "1.234567e+06"},
      {25000000000.0, "2.5e+10"},
      {1e21, "1e+21"},
      {0.0001, "0.0001"},
      {0.00001, "1e-05"},
      {1e-7, "1e-07"},
      {3.14159, "3.14159"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {std::numeric_limits<double>::infinity(), ".inf"},
      {-std::numeric_limits<double>::infinity(), "-.inf"},
      {std::numeric_limits<double>::quiet_NaN(), ".nan"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Wide(nlohmann::json{{"k", c.in}}), "k: " + c.out + "\n") << c.out;
  // Integers (from callers other than the answer parser) stay whole.
  EXPECT_EQ(Wide(nlohmann::json{{"i", -1000000}, {"u", std::numeric_limits<std::uint64_t>::max()}}),
            "i: -1000000\nu: 18446744073709551615\n");
  // Exact integers: their digits, plain, as values and as sequence items.
  const nlohmann::json exact = {
      {"big", json::ExactInteger<nlohmann::json>("12345678901234567890123")},
      {"list",
       {json::ExactInteger<nlohmann::json>("9007199254740993"),
        json::ExactInteger<nlohmann::json>("-9007199254740993")}}};
  EXPECT_EQ(
      Wide(exact),
      "big: 12345678901234567890123\nlist:\n    - 9007199254740993\n    - -9007199254740993\n");
  EXPECT_EQ(Compact(exact),
            "big: 12345678901234567890123\nlist:\n- 9007199254740993\n- -9007199254740993\n");
}

TEST(Emit, ScalarsAndEmptyContainers) {
  EXPECT_EQ(Wide(nlohmann::json{{"a", nullptr},
                                {"b", true},
                                {"c", false},
                                {"d", nlohmann::json::object()},
                                {"e", nlohmann::json::array()}}),
            "a: null\nb: true\nc: false\nd: {}\ne: []\n");
  EXPECT_EQ(Wide(nlohmann::json::object()), "{}\n");
  EXPECT_EQ(Compact(nlohmann::json::array()), "[]\n");
  EXPECT_EQ(Wide(nullptr), "null\n");
  EXPECT_EQ(Wide("true"), "\"true\"\n");
  EXPECT_EQ(Compact(nlohmann::json::array({nlohmann::json::object(), nlohmann::json::array(), 1})),
            "- {}\n- []\n- 1\n");
}

TEST(Emit, NaturalKeyOrder) {
  nlohmann::json value;
  for (const char* key :
       {"b", "a10", "a2", "a", "B", "_x", "a02", "x1y", "x1_", "日本", "é", "item100", "item12"}) {
    value[key] = 1;
  }
  EXPECT_EQ(
      Wide(value),
      "_x: 1\nB: 1\na: 1\na2: 1\na02: 1\na10: 1\nb: 1\nitem12: 1\nitem100: 1\nx1y: 1\nx1_: 1\n"
      "é: 1\n日本: 1\n");
}

TEST(Emit, NestingInBothLayouts) {
  const auto value = Answer(R"({"spec": {"paths": [{"path": "p", "capabilities": ["read", "list"]}],
                                         "nested": [["a", ["b"]], {"m": {"inner": 1}}]}, "top": ["x"]})");
  // A key in a sequence item stands 2 columns past the dash and its children 4 past the dash: with
  // the dash at column 8, m is at 10 and inner at 12. Directly nested sequences also advance by 2,
  // not by the usual 4.
  EXPECT_EQ(Wide(value),
            "spec:\n"
            "    nested:\n"
            "        - - a\n"
            "          - - b\n"
            "        - m:\n"
            "            inner: 1\n"
            "    paths:\n"
            "        - capabilities:\n"
            "            - read\n"
            "            - list\n"
            "          path: p\n"
            "top:\n"
            "    - x\n");
  // Compact writes a sequence's dashes at the column of the key that holds it, so paths and its
  // dashes are both at column 2. Nested mappings still go 2 deeper than their key.
  EXPECT_EQ(Compact(value),
            "spec:\n"
            "  nested:\n"
            "  - - a\n"
            "    - - b\n"
            "  - m:\n"
            "      inner: 1\n"
            "  paths:\n"
            "  - capabilities:\n"
            "    - read\n"
            "    - list\n"
            "    path: p\n"
            "top:\n"
            "- x\n");
}

TEST(Emit, FoldingPastColumn80InCompactOnly) {
  std::string words;
  for (int i = 0; i < 12; ++i) words += "word" + std::to_string(i) + " ";
  words += "end";  // 77 characters
  const std::string text = words + " " + words;
  const nlohmann::json value = {{"key", text}};
  EXPECT_EQ(Wide(value), "key: " + text + "\n");
  // After "key: " the blank behind the first "end" stands in column 82: the first one past 80.
  EXPECT_EQ(Compact(value), "key: " + words + "\n  " + words + "\n");
  // Nested: continuation lines are indented under the value's key, or past the dash.
  EXPECT_EQ(Compact(nlohmann::json{{"a", {{"key", text}}}}),
            "a:\n  key: " + words + "\n    " + words + "\n");
  EXPECT_EQ(Compact(nlohmann::json{{"a", {text}}}),
            "a:\n- " + words + " word0\n  " + text.substr(words.size() + 7) + "\n");
}

TEST(Emit, FoldingKeepsQuotedTextIntact) {
  // A run of 85 characters without a blank puts the first possible break past column 80 already. A
  // line break in quoted text reads back as one blank and the next line's leading blanks are
  // dropped, so a second blank survives only if escaped. Single quotes have no such escape, which
  // is why the pair of blanks stays together there and the fold waits for the next single one.
  const std::string head(85, 'x');
  // Double quotes (a control character) with two blanks at the break: the second is escaped.
  EXPECT_EQ(Compact(nlohmann::json{{"k", head + "  y\t"}}), "k: \"" + head + "\n  \\ y\\t\"\n");
  // Single quotes: folded at a single blank only.
  EXPECT_EQ(Compact(nlohmann::json{{"k", "#" + head + "  a b"}}), "k: '#" + head + "  a\n  b'\n");
  // Keys are never folded.
  const std::string long_key = head + " " + head.substr(0, 30);
  // This key has 85 + 1 + 30 = 116 bytes, long enough to fold were it a value but below the length
  // at which the explicit form starts.
  EXPECT_EQ(Compact(nlohmann::json{{long_key, 1}}), long_key + ": 1\n");
}

TEST(Emit, KeysNeedingQuotesOrTheExplicitForm) {
  EXPECT_EQ(Wide(nlohmann::json{{"true", 1}, {"", 2}, {"a: b", 3}}),
            "\"\": 2\n'a: b': 3\n\"true\": 1\n");
  // Multi-line keys and keys over 128 bytes are written after "? ".
  EXPECT_EQ(Wide(nlohmann::json{{"a\nb", "v"}}), "? |-\n    a\n    b\n: v\n");
  EXPECT_EQ(Compact(nlohmann::json{{"a\nb", {{"x", 1}}}}), "? |-\n  a\n  b\n: x: 1\n");
  const std::string long_key(129, 'k');
  EXPECT_EQ(Compact(nlohmann::json{{long_key, "v"}}), "? " + long_key + "\n: v\n");
}

TEST(Emit, DepthLimit) {
  auto nested = [](std::size_t levels) {
    nlohmann::json value = nlohmann::json::array({1});
    // The innermost array is the first level, so counting starts at 1 and nested(n) holds exactly
    // n arrays.
    for (std::size_t i = 1; i < levels; ++i) value = nlohmann::json::array({std::move(value)});
    return value;
  };
  // The limit itself is accepted; one level more is refused in the lines below.
  EXPECT_TRUE(Emit(nested(kMaxEmitDepth), Layout::Wide).has_value());
  auto deep = Emit(nested(kMaxEmitDepth + 1), Layout::Compact);
  ASSERT_FALSE(deep.has_value());
  // The number in the message is spelled out here, so a change to kMaxEmitDepth has to be made in
  // this text too.
  EXPECT_EQ(deep.error().text(), "yaml: nesting deeper than 512 levels");
  // A binary value makes Emit return an error instead of text.
  EXPECT_FALSE(Emit(nlohmann::json{{"b", nlohmann::json::binary({1})}}, Layout::Wide).has_value());
}

}  // namespace
}  // namespace platform::yaml
