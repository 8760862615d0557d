/*
 * Checks how log types map to indicators and how values become text. The strict form, `pretty`, is
 * pinned by one table of encodings and one of refusals, and the last test covers the lenient
 * `describe`, which runs on the same encoder.
 */
#include "pluginruntime/log/types.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/json/exact_integer.h"

namespace pluginruntime::log {
namespace {

TEST(GetLogTypeIndicator, MatchesTypesExactly) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"INFO", "[i] "}, {"WARN", "[!] "}, {"ERROR", "[x] "}, {"SUCCESS", "[ok] "},
      {"OUTPUT", ""},   {"info", ""},     {"WARNING", ""},   {"", ""},
  };
  for (const auto& [type, indicator] : cases) {
    EXPECT_EQ(GetLogTypeIndicator(type), indicator) << type;
  }
}

TEST(Pretty, EncodesCompactJson) {
  const std::pair<Value, std::string> cases[] = {
      {Value(), "null"},
      {true, "true"},
      {-42, "-42"},
      {std::numeric_limits<std::uint64_t>::max(), "18446744073709551615"},
      {1.5, "1.5"},
      {2.0, "2"},
      {-0.0, "-0"},
      {1e20, "100000000000000000000"},
      {1e21, "1e+21"},
      {0.000001, "0.000001"},
      {1e-7, "1e-07"},
      {"t", "\"t\""},
      {"<a href=\"x\">&</a>", R"("\u003ca href=\"x\"\u003e\u0026\u003c/a\u003e")"},
      {"tab\tnl\nbs\\ \x01", R"("tab\tnl\nbs\\ \u0001")"},
      {"h\xC3\xA9 \xE2\x80\xA8 \xFF", "\"h\xC3\xA9 \\u2028 \\ufffd\""},
      {platform::Error("outer", platform::Error("inner")), "\"outer: inner\""},
      {Value::List{1, "a", nullptr, Value::List{}}, R"([1,"a",null,[]])"},
      {Value::Map{{"b", 1}, {"a", Value::Map{{"z", true}, {"y", false}}}},
       R"({"a":{"y":false,"z":true},"b":1})"},
      {Value(nlohmann::json::parse(R"({"z":[1,2.5,"<"],"a":{"k":null}})")),
       R"({"a":{"k":null},"z":[1,2.5,"\u003c"]})"},
      {Value(nlohmann::json::array(
           {platform::json::ExactInteger<nlohmann::json>("9007199254740993")})),
       "[9007199254740993]"},
  };
  for (const auto& [value, want] : cases) {
    auto got = pretty(value);
    // ASSERT stops the test before an empty result is dereferenced, and error() is evaluated only
    // when the check has failed.
    ASSERT_TRUE(got.has_value()) << want << ": " << got.error().text();
    EXPECT_EQ(*got, want);
  }
}

TEST(Pretty, RejectsNonFiniteNumbersAnywhere) {
  const double inf = std::numeric_limits<double>::infinity();
  // The -inf sits inside a map inside a list: the first failure is passed up unchanged, with no
  // path added.
  const std::pair<Value, std::string> cases[] = {
      {std::nan(""), "json: unsupported value: NaN"},
      {inf, "json: unsupported value: +Inf"},
      {Value::List{1, Value::Map{{"k", -inf}}}, "json: unsupported value: -Inf"},
      {Value(nlohmann::json(std::nan(""))), "json: unsupported value: NaN"},
  };
  for (const auto& [value, want] : cases) {
    auto got = pretty(value);
    ASSERT_FALSE(got.has_value()) << want;
    EXPECT_EQ(got.error().text(), want);
  }
}

TEST(Describe, ShowsTextsAndErrorsBareAndTheRestAsJSON) {
  EXPECT_EQ(describe("a \"b\""), "a \"b\"");
  EXPECT_EQ(describe(platform::Error("boom")), "boom");
  EXPECT_EQ(describe(7), "7");
  EXPECT_EQ(describe(nullptr), "null");
  // Only a text at the top level is shown bare; inside a list "x" keeps its JSON quotes, while NaN
  // is written by name.
  EXPECT_EQ(describe(Value::List{std::nan(""), "x"}), "[NaN,\"x\"]");
}

}  // namespace
}  // namespace pluginruntime::log
