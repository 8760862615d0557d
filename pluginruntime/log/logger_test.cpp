/*
 * Checks the logger from the parsing of its threshold up to the text that reaches the console. The
 * parsing and level tests work on values and on loggers they make themselves, while the
 * LoggerOutput fixture points the default writer's two sinks at strings and lets the package-level
 * functions log into them. Expected texts are compared whole, so a stray blank, indicator or line
 * break fails a case. The default logger, the writer and the environment are process-wide, so
 * tests that change them do it through the fixture or a scoped variable.
 */
#include "pluginruntime/log/logger.h"

#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <regex>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "pluginruntime/log/log.h"
#include "tests/common/scoped_env.h"

namespace pluginruntime::log {
namespace {

using tests::common::ScopedEnv;

constexpr std::int32_t kMaxLevel = std::numeric_limits<std::int32_t>::max();

TEST(ParseLogThreshold, AcceptsUnsignedDecimalsOnly) {
  struct Case {
    std::optional<std::string_view> setting;
    std::int32_t threshold;
    std::string warning;
  };
  // The limit is that of an unsigned 32-bit number: 4294967295 still parses and is clamped, while
  // 4294967296 is refused and leaves 3. An empty setting counts as unset and gives no warning.
  // Signs and blanks are refused even where a looser parser would read a 3, and the tab in the
  // last such case must appear escaped in the warning.
  const Case cases[] = {
      {std::nullopt, 3, ""},
      {"", 3, ""},
      {"0", 0, ""},
      {"9", 9, ""},
      {"007", 7, ""},
      {"2147483647", kMaxLevel, ""},
      // Beyond the signed range: as verbose as it gets, not negative.
      {"2147483648", kMaxLevel, ""},
      {"4294967295", kMaxLevel, ""},
      {"abc", 3, "invalid value \"abc\" for QEL_CLI_LOG_LEVEL\n"},
      {"-1", 3, "invalid value \"-1\" for QEL_CLI_LOG_LEVEL\n"},
      {"+3", 3, "invalid value \"+3\" for QEL_CLI_LOG_LEVEL\n"},
      {" 3", 3, "invalid value \" 3\" for QEL_CLI_LOG_LEVEL\n"},
      {"3\t", 3, "invalid value \"3\\t\" for QEL_CLI_LOG_LEVEL\n"},
      {"4294967296", 3, "invalid value \"4294967296\" for QEL_CLI_LOG_LEVEL\n"},
      {"99999999999999999999", 3, "invalid value \"99999999999999999999\" for QEL_CLI_LOG_LEVEL\n"},
  };
  for (const Case& c : cases) {
    const LogThreshold got = ParseLogThreshold(c.setting);
    EXPECT_EQ(got.value, c.threshold) << c.setting.value_or("<unset>");
    EXPECT_EQ(got.warning, c.warning) << c.setting.value_or("<unset>");
  }
}

TEST(NewLogger, ReportsAnInvalidSettingOnStandardErrorAndUsesThree) {
  std::unique_ptr<LoggerImpl> logger;
  std::string err;
  {
    ScopedEnv level("QEL_CLI_LOG_LEVEL", "abc");
    // Capturing has to start before NewLogger, which reports the bad setting while it builds the
    // logger.
    testing::internal::CaptureStderr();
    logger = NewLogger();
    err = testing::internal::GetCapturedStderr();
  }
  EXPECT_EQ(err, "invalid value \"abc\" for QEL_CLI_LOG_LEVEL\n");
  // Levels 3 and 4 together pin the threshold to exactly 3.
  EXPECT_TRUE(logger->V(3)->Enabled());
  EXPECT_FALSE(logger->V(4)->Enabled());
}

TEST(Logger, EnabledComparesLevelWithThreshold) {
  struct Case {
    std::int32_t threshold;
    std::int32_t level;
    bool enabled;
  };
  // The comparison is plain signed "level <= threshold", with no special meaning for negative
  // numbers: a threshold of -2 hides level -1, and -1 shows level -1 but hides 0.
  const Case cases[] = {
      {3, 3, true},   {3, 4, false},   {0, 0, true},   {0, 1, false},
      {-1, -1, true}, {-2, -1, false}, {-1, 0, false}, {kMaxLevel, kMaxLevel, true},
  };
  std::unique_ptr<LoggerImpl> logger = NewLogger();
  for (const Case& c : cases) {
    // The cell must be replaced before V is called, because the copy V returns takes over the
    // reference held at that moment.
    logger->SetThreshold(std::make_shared<std::int32_t>(c.threshold));
    EXPECT_EQ(logger->V(c.level)->Enabled(), c.enabled) << c.threshold << " vs " << c.level;
  }
  logger->SetThreshold(nullptr);
  EXPECT_TRUE(logger->V(kMaxLevel)->Enabled());
}

TEST(Logger, CopiesShareTheThresholdCellUntilOneIsReplaced) {
  std::unique_ptr<LoggerImpl> logger = NewLogger();
  auto cell = std::make_shared<std::int32_t>(1);
  logger->SetThreshold(cell);
  // Three derivations in a row prove that WithName, WithValues and V each hand on the same cell.
  // Level 5 is hidden while the cell holds 1 and shown once 5 is written into it, without touching
  // the copy.
  std::unique_ptr<LoggerImpl> copy = logger->WithName("n")->WithValues({"k", 1})->V(5);
  EXPECT_FALSE(copy->Enabled());
  *cell = 5;
  EXPECT_TRUE(copy->Enabled());

  // Only the copy's reference changes here; the original still reads the first cell, now 5, so its
  // level 5 stays enabled.
  copy->SetThreshold(std::make_shared<std::int32_t>(0));
  EXPECT_FALSE(copy->Enabled());
  EXPECT_TRUE(logger->V(5)->Enabled());
}

// Runs against the default logger and writer, with the console captured.
class LoggerOutput : public testing::Test {
 protected:
  // The sinks hold a pointer to this fixture and must not be called once it is gone, so TearDown
  // resets the defaults again.
  void SetUp() override {
    ResetDefaultsForTesting();
    DefaultWriter().SetStdout([this](std::string_view s) { out_ += s; });
    DefaultWriter().SetStderr([this](std::string_view s) { err_ += s; });
  }
  void TearDown() override { ResetDefaultsForTesting(); }

  // Members are built before SetUp runs, so a setting in the caller's environment cannot shift the
  // threshold of 3 that the cases rely on.
  ScopedEnv level_{"QEL_CLI_LOG_LEVEL", std::nullopt};
  std::string out_;
  std::string err_;
};

TEST_F(LoggerOutput, PackageLevelVKeepsTheCellItWasMadeWith) {
  std::unique_ptr<LoggerImpl> before = V(9);
  // The default logger gets a new cell instead of a new number in the old one: `before` keeps the
  // cell holding 3 and stays off at level 9, while `after` picks up the 9.
  SetVerbosity(9);
  std::unique_ptr<LoggerImpl> after = V(9);
  EXPECT_FALSE(before->Enabled());
  EXPECT_TRUE(after->Enabled());

  before->Outputf("before");
  after->Outputf("after");
  // Output above level 0 is a trace: standard error.
  EXPECT_EQ(err_, "after\n");
}

TEST_F(LoggerOutput, EntriesReachTheConsoleAsOneLine) {
  const platform::Error boom("boom");
  const double nan = std::nan("");
  struct Case {
    std::string name;
    std::function<void()> log;
    std::string out;
    std::string err;
  };
  // With the threshold at 3, V(3) shows and V(4) hides. A message that already ends in a line
  // break does not get a second one. A list that cannot become an entry leaves only the reason on
  // standard error, without a line break.
  const Case cases[] = {
      {"Errorf", [] { Errorf("failed: {}", "x"); }, "", "[x] failed: x\n"},
      {"Outputf keeps its own line break", [] { Outputf("done\n"); }, "done\n", ""},
      {"empty Outputf is a lone line break", [] { Outputf(""); }, "\n", ""},
      {"Infof", [] { V(3)->Infof("n={}", 3); }, "", "[i] n=3\n"},
      {"Warningf", [] { V(0)->Warningf("w"); }, "", "[!] w\n"},
      {"Success", [] { V(0)->Success("ok"); }, "", "[ok] ok\n"},
      {"Successf", [] { V(0)->Successf("{}%", 100); }, "", "[ok] 100%\n"},
      {"above the threshold", [] { V(4)->Errorf("hidden"); }, "", ""},
      {"negative level", [] { V(-5)->Outputf("shown"); }, "shown\n", ""},
      {"Error with cause", [&] { V(0)->Error(boom, "request failed"); }, "",
       "[x] request failed: boom\n"},
      {"Error with cause, empty message and prefix",
       [&] { V(0)->WithName("a")->WithName("b")->Error(boom, ""); }, "", "[a/b] [x] : boom\n"},
      {"WithName with an empty name", [] { V(0)->WithName("a")->WithName("")->Info("m"); }, "",
       "[a/] [i] m\n"},
      {"repeated key keeps its place and takes the last value",
       [] {
         V(0)->WithValues({"k", 1})->Info("hi", {"k", 2, "s", "t"});
       },
       "", "[i] hi k=2 s=\"t\"\n"},
      {"entry's own msg wins",
       [] {
         V(0)->Info("hi", {"msg", "other"});
       },
       "", "[i] hi\n"},
      {"error key in the list becomes the cause",
       [&] {
         // The error leaves the pairs and joins the message as its cause; the remaining value is
         // written as compact JSON, hence the escaped "<".
         V(0)->Info("hi", {"error", boom, "n", Value::List{1, "<"}});
       },
       "", "[i] hi: boom n=[1,\"\\u003c\"]\n"},
      {"odd stored values pair with the call's first item",
       [] {
         // Parity is judged on the joined list, not on each part: one stored item plus three from
         // the call make the two pairs a=1 and b=true.
         V(0)->WithValues({"a"})->Info("hi", {1, "b", true});
       },
       "", "[i] hi a=1 b=true\n"},
      {"odd count", [] { V(0)->Info("hi", {"k"}); }, "",
       "log entry cannot have odd number off keyAndValues"},
      {"key not a text",
       [] {
         V(0)->Info("hi", {5, "v"});
       },
       "", "WARNING: key is not a string: 5"},
      {"msg not a text",
       [] {
         // A stored "msg" is type-checked although the call brings its own text, so 5 fails the
         // entry.
         V(0)->WithValues({"msg", 5})->Outputf("hi");
       },
       "", "WARNING: the msg value is not of type string: 5"},
      {"error not an error",
       [] {
         V(0)->Info("hi", {"error", "x"});
       },
       "", "WARNING: the error value is not of type error: x"},
      {"absent error",
       [] {
         // A null under "error" does not mean "no cause"; it fails like any other value of the
         // wrong type.
         V(0)->Info("hi", {"error", nullptr});
       },
       "", "WARNING: the error value is not of type error: null"},
      {"value JSON cannot encode",
       [&] {
         V(0)->Info("hi", {"v", nan});
       },
       "", "Failed to marshal NaN: json: unsupported value: NaN"},
      {"failure of a disabled entry stays off the console", [] { V(4)->Info("hi", {"k"}); }, "",
       ""},
  };
  for (const Case& c : cases) {
    // The sinks append, so text from the previous case has to go first.
    out_.clear();
    err_.clear();
    c.log();
    EXPECT_EQ(out_, c.out) << c.name;
    EXPECT_EQ(err_, c.err) << c.name;
  }
}

// The whole text matches (std::regex: GoogleTest's Windows build has only simple expressions).
MATCHER_P(FullyMatches, pattern, "") { return std::regex_match(arg, std::regex(pattern)); }

TEST_F(LoggerOutput, TimestampsShowTheHeaderEvenForAFailedEntry) {
  DefaultWriter().ShowTimestamp(true);
  const std::string stamp =
      "[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}(Z|[+-][0-9]{2}:[0-9]{2}) ";
  Errorf("x");
  EXPECT_THAT(err_, FullyMatches(stamp + "\\[x\\] x\n"));
  err_.clear();
  V(0)->Info("hi", {"k"});
  // For a failed entry the reason comes first and the header follows it, with no entry text after
  // the header.
  EXPECT_THAT(err_, FullyMatches("log entry cannot have odd number off keyAndValues" + stamp));
}

TEST(TimestampHeader, UsesLocalTimeWithItsOffset) {
  // POSIX zone strings count hours west of UTC as positive, so "IST-5:30" is ahead and "BRT+3"
  // behind. The instant 86400 is midnight UTC on 2 January, which puts the second at 05:30 and the
  // third at 21:00 the day before.
  const std::pair<const char*, std::string> cases[] = {
      {"UTC0", "1970-01-02T00:00:00Z "},
      {"IST-5:30", "1970-01-02T05:30:00+05:30 "},
      {"BRT+3", "1970-01-01T21:00:00-03:00 "},
  };
  {
    // The block ends before the final tzset call, so the C library then reads the restored TZ and
    // later tests do not keep the last zone.
    ScopedEnv tz("TZ", std::nullopt);
    for (const auto& [zone, want] : cases) {
      tz.Set(zone);
      ::tzset();
      EXPECT_EQ(TimestampHeader(86400), want) << zone;
    }
  }
  ::tzset();
}

using LoggerOutputDeathTest = LoggerOutput;

// GoogleTest runs suites whose names end in "DeathTest" before the others, which is what the alias
// of the fixture is for.
TEST_F(LoggerOutputDeathTest, FatalWritesTheEntryAndExitsWithOne) {
  // EXPECT_EXIT matches what the child process writes to its real standard error; with the
  // fixture's sink in place the entry would only land in a string inside that child.
  DefaultWriter().SetStderr(nullptr);
  EXPECT_EXIT(Fatal(platform::Error("boom"), ""), testing::ExitedWithCode(1),
              testing::Eq("[x] : boom\n"));
  EXPECT_EXIT(V(0)->WithName("p")->Fatal(std::nullopt, "stop", {"k", "v"}),
              testing::ExitedWithCode(1), testing::Eq("[p] [x] stop k=\"v\"\n"));
}

}  // namespace
}  // namespace pluginruntime::log
