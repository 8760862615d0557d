/*
 * Checks which answers ParseAnswer accepts, what tree it builds and what its errors say. Trees are
 * mostly compared through Write, so those expectations also depend on the writer's number forms
 * and on nlohmann::json keeping object keys sorted. The later tests set a depth limit and paths to
 * keep, which may change what is stored but not which answers are refused.
 */
#include "platform/json/parse.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/json/writer.h"

namespace platform::json {
namespace {

// The value 9007199254740992 is 2^53, the last integer before the exact form takes over, so it
// must still be a double.
TEST(ParseAnswer, NumbersAreDoubles) {
  auto value = ParseAnswer(
      R"({"i": 42, "edge": 9007199254740992, "neg": -7, "f": 0.5, "e": 1e3, "fb": 1e30})");
  ASSERT_TRUE(value.has_value()) << value.error().text();
  for (const auto& [key, number] : value->items()) EXPECT_TRUE(number.is_number_float()) << key;
  EXPECT_EQ((*value)["i"].get<double>(), 42.0);
  EXPECT_EQ((*value)["edge"].get<double>(), 9007199254740992.0);
  EXPECT_EQ(Write(*value).value(),
            R"({"e":1000,"edge":9007199254740992,"f":0.5,"fb":1e+30,"i":42,"neg":-7})");
}

// An integer a double would change keeps its digits, whatever its size; every other number is
// written as its double is.
TEST(ParseAnswer, IntegersBeyondADoubleStayExact) {
  struct Case {
    std::string number;
    std::string written;
    bool exact;
  };
  // Too wide for 64 bits, so the reader hands it over as a float with its text, and the digits are
  // taken from that text.
  const std::string wide = "-1" + std::string(300, '0');  // near the end of a double's range
  const Case cases[] = {
      {"9007199254740993", "9007199254740993", true},
      {"-9007199254740993", "-9007199254740993", true},
      {"9223372036854775807", "9223372036854775807", true},
      {"-9223372036854775808", "-9223372036854775808", true},
      {"-9223372036854775809", "-9223372036854775809", true},
      {"18446744073709551615", "18446744073709551615", true},
      {"18446744073709551616", "18446744073709551616", true},
      {"12345678901234567890123", "12345678901234567890123", true},
      {"-12345678901234567890123", "-12345678901234567890123", true},
      {wide, wide, true},
      {"9007199254740992", "9007199254740992", false},
      {"-9007199254740992", "-9007199254740992", false},
      {"9007199254740993.0", "9007199254740992", false},
      {"9007199254740993e0", "9007199254740992", false},
      {"1000000", "1000000", false},
      {"1e+06", "1000000", false},
      {"0.5", "0.5", false},
      {"1e21", "1e+21", false},
      {"1.5e300", "1.5e+300", false},
      {"-0", "0", false},
  };
  for (const Case& c : cases) {
    const std::string body = R"({"n":[)" + c.number + "]}";
    auto value = ParseAnswer(body);
    ASSERT_TRUE(value.has_value()) << c.number << ": " << value.error().text();
    const nlohmann::json& number = (*value)["n"][0];
    // An exact integer is held in a binary node, which JSON text cannot produce by itself, so the
    // node's kind tells the two forms apart.
    EXPECT_EQ(number.is_binary(), c.exact) << c.number;
    EXPECT_EQ(number.is_number_float(), !c.exact) << c.number;
    auto written = Write(*value);
    ASSERT_TRUE(written.has_value()) << c.number << ": " << written.error().text();
    EXPECT_EQ(*written, R"({"n":[)" + c.written + "]}") << c.number;
    // Writing must lose nothing: the text read again gives an equal tree, with the same choice
    // between double and exact digits.
    EXPECT_EQ(ParseAnswer(*written).value(), *value) << c.number;
  }
}

TEST(ParseAnswer, AnyTopLevel) {
  EXPECT_TRUE(ParseAnswer("null")->is_null());
  EXPECT_TRUE(ParseAnswer(" [1] \n")->is_array());
  EXPECT_TRUE(ParseAnswer("\"s\"")->is_string());
}

TEST(ParseAnswer, InvalidUtf8IsReplaced) {
  // The literal is split before the b because b is a hex digit and would otherwise be taken into
  // the `\x97` escape. The two bytes before it begin a three-byte character that is never
  // finished, and each becomes its own U+FFFD.
  auto value = ParseAnswer(
      "{\"k\xff\": \"a\xe6\x97"
      "b\"}");
  ASSERT_TRUE(value.has_value()) << value.error().text();
  EXPECT_EQ(value->begin().key(), "k\xef\xbf\xbd");
  EXPECT_EQ(value->begin().value(),
            "a\xef\xbf\xbd\xef\xbf\xbd"
            "b");
}

TEST(ParseAnswer, Errors) {
  // Integers are kept exact only within a double's range: the JSON reader refuses larger ones.
  const std::string beyond_range = "{\"a\": 1" + std::string(400, '0') + "}";
  const char* bad[] = {
      "",     beyond_range.c_str(), "{\"a\": 1} x",       "{\"a\": 1}{}",   "{\"a\": }", "{'a': 1}",
      "[1,]", "{\"a\": 1e400}",     "{\"a\": \"x\x01\"}", "// comment\n{}",
  };
  for (const char* body : bad) EXPECT_FALSE(ParseAnswer(body).has_value()) << body;
}

TEST(ParseAnswer, ErrorsDoNotQuoteTheAnswer) {
  auto value = ParseAnswer(R"({"password": "hunter2\q"})");
  ASSERT_FALSE(value.has_value());
  EXPECT_EQ(value.error().text().find("hunter2"), std::string::npos) << value.error().text();
  EXPECT_EQ(value.error().text().find("json.exception"), std::string::npos) << value.error().text();
  EXPECT_NE(value.error().text().find("line 1"), std::string::npos) << value.error().text();
}

TEST(ParseAnswer, DepthLimit) {
  auto nested = [](std::size_t levels) {
    return std::string(levels, '[') + std::string(levels, ']');
  };
  EXPECT_TRUE(ParseAnswer(nested(kMaxDepth)).has_value());
  // The check runs before a container is opened: the 512th bracket finds 511 open and passes, the
  // 513th finds 512 and is refused.
  auto deep = ParseAnswer(nested(kMaxDepth + 1));
  ASSERT_FALSE(deep.has_value());
  EXPECT_EQ(deep.error().text(), "json: nesting deeper than 512 levels");
  // The array would be a third level inside two objects. In the next line a number stands in its
  // place, and scalars do not count as a level.
  EXPECT_FALSE(ParseAnswer(R"({"a": {"b": []}})", {.max_depth = 2}).has_value());
  EXPECT_TRUE(ParseAnswer(R"({"a": {"b": 1}})", {.max_depth = 2}).has_value());
  // Far too deep for any recursion: refused without trouble.
  EXPECT_FALSE(ParseAnswer(nested(1'000'000)).has_value());
}

TEST(ParseAnswer, KeepsOnlyTheSelectedParts) {
  const ParseOptions names{.keep = {{"items", "*", "metadata", "name"}}};
  struct Case {
    const char* body;
    const char* kept;
  };
  // A value is kept when its path and a wanted path agree over the shorter of the two. Thus "text"
  // at items, * stays although the wanted path goes on, while in an object under items the key "0"
  // does not match "*" and is dropped, leaving `{}`. A top-level value has no path yet and is
  // always kept.
  const Case cases[] = {
      {R"({"kind":"List","items":[{"metadata":{"name":"a","uid":"1"},"spec":{"k":[1,{"x":2}]}},)"
       R"({"metadata":{"name":"b"},"status":null}]})",
       R"({"items":[{"metadata":{"name":"a"}},{"metadata":{"name":"b"}}]})"},
      // Whatever sits on a kept path is kept whole, of any kind, so callers see what was there.
      {R"({"items":[{"metadata":{"name":{"deep":[1]}}},"text",{"metadata":7}]})",
       R"({"items":[{"metadata":{"name":{"deep":[1]}}},"text",{"metadata":7}]})"},
      {R"({"items":{"0":{"metadata":{"name":"x"}}},"other":[1]})", R"({"items":{}})"},
      {R"([{"items":[1]}])", "[]"},
      {"null", "null"},
      {R"("top")", R"("top")"},
      // A repeated key takes its last value, as in a full parse.
      {R"({"items":[{"metadata":{"name":"a","name":"b"}}]})",
       R"({"items":[{"metadata":{"name":"b"}}]})"},
  };
  for (const Case& c : cases) {
    auto value = ParseAnswer(c.body, names);
    ASSERT_TRUE(value.has_value()) << c.body << ": " << value.error().text();
    EXPECT_EQ(Write(*value).value(), c.kept) << c.body;
  }
}

TEST(ParseAnswer, DroppedPartsAreStillChecked) {
  // With four levels allowed, the second body fails at the third bracket of its nested arrays: the
  // root, spec and two arrays are already open, and dropped containers count like kept ones.
  const ParseOptions names{.max_depth = 4, .keep = {{"items", "*", "metadata", "name"}}};
  const char* bad[] = {
      R"({"spec":{"a":1e400},"items":[]})",
      R"({"spec":{"a":[[[[1]]]]},"items":[]})",
      R"({"spec":{"a":[}})",
      R"({"items":[]} x)",
  };
  for (const char* body : bad) {
    EXPECT_FALSE(ParseAnswer(body, names).has_value()) << body;
    // The same bodies must fail without paths to keep, so the refusal does not come from the
    // selection.
    EXPECT_FALSE(ParseAnswer(body, {.max_depth = 4}).has_value()) << body;
  }
}

}  // namespace
}  // namespace platform::json
