/*
 * Checks ApplyNetworkLimits from both sides: accepted settings change just the keys they name, and
 * refused ones give an exact message and leave the limits alone. The expected values rest on the
 * defaults of a fresh TransferLimits: 30 s to connect, 1024 bytes a second and a 60 s window.
 */
#include "cmd/plugin/secret/common/network_limits.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace secret {
namespace {

using namespace std::chrono_literals;

TEST(NetworkLimits, AppliesTheKeysGivenAndKeepsTheRest) {
  platform::http::TransferLimits limits;
  ASSERT_TRUE(ApplyNetworkLimits(limits, std::nullopt));
  ASSERT_TRUE(ApplyNetworkLimits(limits, ""));
  EXPECT_EQ(limits.connect_timeout, 30s);
  EXPECT_EQ(limits.min_rate, 1024u);
  EXPECT_EQ(limits.rate_window, 60s);

  // The keys come in a different order from the documented example, and min-rate is left out to
  // show that it keeps its value.
  ASSERT_TRUE(ApplyNetworkLimits(limits, "rate-window=2m,connect=250ms"));
  EXPECT_EQ(limits.connect_timeout, 250ms);
  EXPECT_EQ(limits.min_rate, 1024u);
  EXPECT_EQ(limits.rate_window, 120s);
  // Applied to the limits already changed above; 1 is the smallest rate accepted.
  ASSERT_TRUE(ApplyNetworkLimits(limits, "min-rate=1"));
  EXPECT_EQ(limits.min_rate, 1u);
}

TEST(NetworkLimits, RefusesAMalformedSettingAndChangesNothing) {
  // Each pair holds a setting and the reason expected after the common prefix.
  // "connect=1s,connect=2s" and "connect=1s," fail only after a valid first pair, so they would
  // expose a change applied too early.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"connect", "\"connect\" is not key=value"},
      {"connect=", "connect wants a positive duration such as 500ms, 30s or 2m, not \"\""},
      {"connect=0s", "connect wants a positive duration such as 500ms, 30s or 2m, not \"0s\""},
      {"connect=10", "connect wants a positive duration such as 500ms, 30s or 2m, not \"10\""},
      {"rate-window=-1s",
       "rate-window wants a positive duration such as 500ms, 30s or 2m, not \"-1s\""},
      {"rate-window=99999999m",
       "rate-window wants a positive duration such as 500ms, 30s or 2m, not \"99999999m\""},
      {"min-rate=0", "min-rate wants a positive number of bytes a second, not \"0\""},
      {"min-rate=1k", "min-rate wants a positive number of bytes a second, not \"1k\""},
      {"connect=1s,connect=2s", "connect is given twice"},
      {"connect=1s,", "\"\" is not key=value"},
      {"total=1s", "unknown key \"total\" (known: connect, min-rate, rate-window)"},
  };
  for (const auto& [setting, reason] : cases) {
    // Fresh limits for each case, so the check for 30 s below cannot be affected by an earlier
    // one.
    platform::http::TransferLimits limits;
    auto applied = ApplyNetworkLimits(limits, setting);
    ASSERT_FALSE(applied) << setting;
    EXPECT_EQ(applied.error().text(),
              "invalid SECRET_NETWORK_LIMITS \"" + setting + "\": " + reason)
        << setting;
    EXPECT_EQ(limits.connect_timeout, 30s) << setting;
  }
}

}  // namespace
}  // namespace secret
