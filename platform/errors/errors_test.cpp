/*
 * Checks that an error's text, code, exit status and reported flag survive wrapping, joining and
 * conversion from errno, and that MustSucceed returns on success but aborts on failure.
 */
#include "platform/errors/errors.h"

#include <cerrno>

#include <gtest/gtest.h>

namespace platform::errors {
namespace {

TEST(Error, TextJoinsMessageAndCauseChain) {
  Error inner("no such file");
  Error middle("failed to read YAML file a.yaml", inner);
  Error outer("failed to load the request body from the yaml file", middle);
  EXPECT_EQ(outer.text(),
            "failed to load the request body from the yaml file: failed to read YAML file a.yaml: "
            "no such file");
  EXPECT_EQ(outer.message(), "failed to load the request body from the yaml file");
  ASSERT_NE(outer.cause(), nullptr);
  EXPECT_EQ(outer.cause()->text(), "failed to read YAML file a.yaml: no such file");
}

TEST(Error, JoinSeparatesFindingsWithSemicolons) {
  EXPECT_EQ(Join({Error("a")}).text(), "a");
  // The second finding has a cause, so its full text "b: c" is joined, not just its message "b".
  EXPECT_EQ(Join({Error("a"), Error("b", Error("c"))}).text(), "a; b: c");
}

TEST(Error, ResultCarriesValueOrError) {
  auto half = [](int n) -> Result<int> {
    // Fail yields std::unexpected<Error>, which converts to the error side of Result<int>; the
    // plain int below converts to the value side.
    if (n % 2) return Fail("odd");
    return n / 2;
  };
  EXPECT_EQ(half(4).value(), 2);
  EXPECT_EQ(half(3).error().text(), "odd");
}

TEST(Error, FromErrnoKeepsTheCode) {
  Error e = FromErrno(ENOENT);
  EXPECT_EQ(e.code(), ENOENT);
  EXPECT_EQ(e.text(), "No such file or directory");
  // The wrapping constructor copies the code from the cause, so callers can test it without
  // walking the chain.
  EXPECT_EQ(Error("wrapped", e).code(), ENOENT);
  EXPECT_EQ(e.exit_status(), 0);  // an errno is no exit status
}

TEST(Error, ExitStatusSurvivesWrapping) {
  const Error asked = Error::Reported("differs").WithExitStatus(2);
  const Error wrapped("outer", asked);
  EXPECT_EQ(wrapped.exit_status(), 2);
  EXPECT_TRUE(wrapped.reported());
  EXPECT_EQ(Error("plain").exit_status(), 0);
}

// A setup call that fails by a mistake in the program stops it, whatever the build.
TEST(Error, MustSucceedStopsTheProgramOnAFailure) {
  // Here {} is a Result<void> holding success, so the call must return.
  MustSucceed({}, "nothing to do");
#if GTEST_HAS_DEATH_TEST && !defined(_WIN32)
  // The death test runs the statement in a child process and matches the pattern against its
  // standard error.
  EXPECT_DEATH(MustSucceed(Fail("no such flag -file"), "marking the flag required"),
               "programming error: marking the flag required: no such flag -file");
#endif
}

}  // namespace
}  // namespace platform::errors
