/*
 * Checks the text AppendNumber writes for doubles from the smallest subnormal to the largest
 * finite one, with cases on both sides of each switch between plain and exponent form.
 */
#include "platform/json/number.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace platform::json {
namespace {

TEST(AppendNumber, ShortestFormsAndExponentThresholds) {
  struct Case {
    double in;
    std::string out;
  };
  // Zero is exempt from the exponent form whatever its sign, so -0.0 goes through the plain one
  // and keeps its minus.
  const Case cases[] = {
      {0.0, "0"},
      {-0.0, "-0"},
      {1.0, "1"},
      {1e6, "1000000"},
      {25000000000.0, "25000000000"},
      {1e20, "100000000000000000000"},
      {123456789012345680000.0, "123456789012345680000"},
      {1e21, "1e+21"},
      {-1e21, "-1e+21"},
      {1e-6, "0.000001"},
      {1e-7, "1e-7"},
      {-1.5e-7, "-1.5e-7"},
      {1.5e-10, "1.5e-10"},
      {0.1, "0.1"},
      {-0.25, "-0.25"},
      {3.14159, "3.14159"},
      {1.5e300, "1.5e+300"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
  };
  for (const auto& c : cases) {
    std::string out;
    AppendNumber(out, c.in);
    EXPECT_EQ(out, c.out) << c.out;
  }
}

}  // namespace
}  // namespace platform::json
