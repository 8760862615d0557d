/*
 * Checks the text and JSON forms of values, mostly through tables of input and expected output.
 * Each table row is also printed as its expected text on failure, which identifies the row.
 */
#include "pluginruntime/component/value.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "platform/json/exact_integer.h"

namespace pluginruntime::component {
namespace {

TEST(FormatFloat, ShortestFormWithExponentOutsideTheDecimalRange) {
  struct Case {
    double in;
    std::string want;
  } cases[] = {
      {0, "0"},
      {-0.0, "-0"},
      {1, "1"},
      {1.5, "1.5"},
      {-2.25, "-2.25"},
      {0.1, "0.1"},
      {123456, "123456"},
      {1e6, "1e+06"},
      {1234567, "1.234567e+06"},
      {0.0001, "0.0001"},
      {0.00001, "1e-05"},
      {1.25e-7, "1.25e-07"},
      {1e21, "1e+21"},
      {1e100, "1e+100"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {std::numeric_limits<double>::infinity(), "+Inf"},
      {-std::numeric_limits<double>::infinity(), "-Inf"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatFloat(c.in), c.want) << c.want;
}

// The rows build values through the implicit constructors, so they also check which overload a
// literal selects. Object keys come out sorted, hence "a" before "b", and the 23-digit integer is
// beyond 64 bits yet must keep every digit.
TEST(Value, DefaultTextForm) {
  struct Case {
    Value value;
    std::string want;
  } cases[] = {
      {"text", "text"},
      {std::string(), ""},
      {42, "42"},
      {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
      {std::numeric_limits<std::uint64_t>::max(), "18446744073709551615"},
      {2.5, "2.5"},
      {true, "true"},
      {false, "false"},
      {nullptr, "<nil>"},
      {Value(), "<nil>"},
      {nlohmann::json("raw"), "raw"},
      {nlohmann::json::parse(R"({"b":[1,2],"a":null})"), R"({"a":null,"b":[1,2]})"},
      {platform::json::ExactInteger<nlohmann::json>("-12345678901234567890123"),
       "-12345678901234567890123"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.value.Text(), c.want) << c.want;
}

TEST(Value, OnlyTheEmptyTextIsEmpty) {
  EXPECT_TRUE(Value("").IsEmptyText());
  EXPECT_FALSE(Value(" ").IsEmptyText());
  // A literal 0 becomes an integer here, not a null pointer.
  EXPECT_FALSE(Value(0).IsEmptyText());
  EXPECT_FALSE(Value(nullptr).IsEmptyText());
  EXPECT_FALSE(Value(false).IsEmptyText());
}

TEST(Value, KeepsItsTypeInJSON) {
  EXPECT_EQ(Value(1).ToJSON(), nlohmann::json(1));
  EXPECT_EQ(Value("1").ToJSON(), nlohmann::json("1"));
  EXPECT_TRUE(Value(nullptr).ToJSON().is_null());
  // 1.5 must stay a float rather than become its text.
  EXPECT_TRUE(Value(1.5).ToJSON().is_number_float());
  EXPECT_EQ(Value(nlohmann::json::array({1})).ToJSON(), nlohmann::json::array({1}));
}

}  // namespace
}  // namespace pluginruntime::component
