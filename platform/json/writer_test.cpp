/*
 * Checks the text and the errors of Write for both kinds of tree. The cases cover number forms,
 * layout, key order, invalid UTF-8 and the nesting limit, and most compare the whole output, so a
 * change of one blank or escape shows up.
 */
#include "platform/json/writer.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "platform/json/exact_integer.h"

namespace platform::json {
namespace {

TEST(Write, IntegersAndScalars) {
  // The unsigned maximum does not fit a signed 64-bit integer, so it proves that the two integer
  // types are written separately. The float 1000000.0 comes out without a fraction.
  nlohmann::json value = {{"i", -42},
                          {"u", std::numeric_limits<std::uint64_t>::max()},
                          {"b", true},
                          {"n", nullptr},
                          {"f", 1000000.0}};
  EXPECT_EQ(Write(value).value(),
            R"({"b":true,"f":1000000,"i":-42,"n":null,"u":18446744073709551615})");
  // Exact integers, in either tree, come out as their digits.
  EXPECT_EQ(Write(nlohmann::ordered_json{{"z", ExactInteger<nlohmann::ordered_json>(
                                                   "-12345678901234567890123")},
                                         {"a", 1}},
                  {.indent = true})
                .value(),
            "{\n  \"z\": -12345678901234567890123,\n  \"a\": 1\n}");
  // 9007199254740993 is 2^53 + 1, which a double cannot hold, so a detour through double would
  // change the last digit.
  EXPECT_EQ(
      Write(nlohmann::json::array({ExactInteger<nlohmann::json>("9007199254740993")})).value(),
      "[9007199254740993]");
}

TEST(Write, NonFiniteNumbersAreErrors) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // The NaN sits in an array inside an object, so the error has to pass up through both levels.
  EXPECT_EQ(Write(nlohmann::json{{"a", {1, nan}}}).error().text(), "json: unsupported value: NaN");
  EXPECT_EQ(Write(nlohmann::json(inf)).error().text(), "json: unsupported value: +Inf");
  EXPECT_EQ(Write(nlohmann::json(-inf)).error().text(), "json: unsupported value: -Inf");
  EXPECT_FALSE(Write(nlohmann::json::binary({1, 2})).has_value());
  // Bytes that are digits are not enough: the subtype must match too.
  EXPECT_FALSE(Write(nlohmann::json::binary({'1', '2'}, kExactIntegerSubtype + 1)).has_value());
}

TEST(Write, CompactAndIndented) {
  const auto value =
      nlohmann::json::parse(R"({"b": [1, {"x": []}, {}], "a": "s", "c": {"d": null}})");
  EXPECT_EQ(Write(value).value(), R"({"a":"s","b":[1,{"x":[]},{}],"c":{"d":null}})");
  EXPECT_EQ(Write(value, {.indent = true}).value(),
            "{\n"
            "  \"a\": \"s\",\n"
            "  \"b\": [\n"
            "    1,\n"
            "    {\n"
            "      \"x\": []\n"
            "    },\n"
            "    {}\n"
            "  ],\n"
            "  \"c\": {\n"
            "    \"d\": null\n"
            "  }\n"
            "}");
  // Empty containers stay on one line even in indented form.
  EXPECT_EQ(Write(nlohmann::json::object(), {.indent = true}).value(), "{}");
  EXPECT_EQ(Write(nlohmann::json::array(), {.indent = true}).value(), "[]");
  EXPECT_EQ(Write(nlohmann::json("x"), {.indent = true}).value(), "\"x\"");
}

TEST(Write, KeyOrder) {
  // Generic objects: byte order, so upper case before lower case and UTF-8 after ASCII.
  nlohmann::json sorted;
  sorted["b"] = 1;
  sorted["\xc3\xa9"] = 2;
  sorted["B"] = 3;
  // Sorting uses the raw key, before `<` is escaped: 0x61 places it between "B" (0x42) and "b"
  // (0x62).
  sorted["a<"] = 4;
  EXPECT_EQ(Write(sorted).value(), "{\"B\":3,\"a\\u003c\":4,\"b\":1,\"\xc3\xa9\":2}");

  // Records: their own field order.
  nlohmann::ordered_json record;
  record["kind"] = "x";
  record["apiVersion"] = "v1";
  record["spec"] = nlohmann::ordered_json::object();
  record["spec"]["z"] = 1;
  record["spec"]["a"] = 2;
  EXPECT_EQ(Write(record).value(), R"({"kind":"x","apiVersion":"v1","spec":{"z":1,"a":2}})");
}

TEST(Write, InvalidUtf8InKeysAndValues) {
  nlohmann::json value;
  value["k\xff"] = "v\xfe";
  EXPECT_EQ(Write(value).value(), R"({"k\ufffd":"v\ufffd"})");
}

// Builds `levels` arrays inside each other: Nested(3) is [[[]]]. The innermost one is empty.
nlohmann::json Nested(std::size_t levels) {
  nlohmann::json value = nlohmann::json::array();
  for (std::size_t i = 1; i < levels; ++i) value = nlohmann::json::array({std::move(value)});
  return value;
}

TEST(Write, DepthLimit) {
  EXPECT_TRUE(Write(Nested(kMaxDepth)).has_value());
  auto deep = Write(Nested(kMaxDepth + 1));
  ASSERT_FALSE(deep.has_value());
  EXPECT_EQ(deep.error().text(), "json: nesting deeper than 512 levels");
}

}  // namespace
}  // namespace platform::json
