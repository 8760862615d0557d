/*
 * Checks the colour decision, the SGR wrapping and the text helpers. The decision is tested first
 * as a pure function over a map that plays the environment, then for real with standard output
 * pointed at a pseudo-terminal or a temporary file. Redirection changes descriptors of the whole
 * process, so it is confined to a block, and the results are compared only after that block has
 * ended, when failure messages reach the real output again.
 */
#include "pluginruntime/component/styling.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/sys/file_descriptor.h"
#include "tests/common/scoped_env.h"

namespace pluginruntime::component {
namespace {

using platform::sys::FileDescriptor;

using tests::common::ScopedEnv;

// Each condition that turns colour off is tried with a terminal present, so it alone must cause
// the refusal. "dumber" shows that TERM is compared as a whole and not by prefix.
TEST(ColorWanted, FollowsEnvironmentThenTerminal) {
  using Env = std::map<std::string, std::string>;
  struct Case {
    const char* name;
    Env env;
    bool terminal;
    bool want;
  } cases[] = {
      {"nothing set, terminal", {}, true, true},
      {"nothing set, not a terminal", {}, false, false},
      {"QEL_CLI_NO_COLOR", {{"QEL_CLI_NO_COLOR", "1"}}, true, false},
      {"QEL_CLI_NO_COLOR empty", {{"QEL_CLI_NO_COLOR", ""}}, true, true},
      {"NO_COLOR=0 still counts", {{"NO_COLOR", "0"}}, true, false},
      {"NO_COLOR=false still counts", {{"NO_COLOR", "false"}}, true, false},
      {"NO_COLOR empty", {{"NO_COLOR", ""}}, true, true},
      {"TERM dumb", {{"TERM", "dumb"}}, true, false},
      {"TERM DuMb", {{"TERM", "DuMb"}}, true, false},
      {"TERM dumber", {{"TERM", "dumber"}}, true, true},
      {"TERM xterm", {{"TERM", "xterm-256color"}}, true, true},
      {"TERM xterm, not a terminal", {{"TERM", "xterm"}}, false, false},
  };
  for (const auto& c : cases) {
    auto lookup = [&](const char* name) {
      auto it = c.env.find(name);
      return it == c.env.end() ? std::string() : it->second;
    };
    EXPECT_EQ(ColorWanted(lookup, c.terminal), c.want) << c.name;
  }
}

// Each guard has its own block, so the first has restored the shared flag before the second saves
// it.
TEST(Styling, WrapsInSgrSequencesOnlyWhenColourIsOn) {
  {
    ScopedColorForTesting on(true);
    EXPECT_EQ(Bold("help"), "\x1b[1mhelp\x1b[0m");
    EXPECT_EQ(Underline("help"), "\x1b[4mhelp\x1b[0m");
  }
  {
    ScopedColorForTesting off(false);
    EXPECT_EQ(Bold("help"), "help");
    EXPECT_EQ(Underline("help"), "help");
  }
  // An empty text still gets both sequences. These two objects are independent of the shared one
  // and its guards.
  EXPECT_EQ(Colorizer(true).Bold(""), "\x1b[1m\x1b[0m");
  EXPECT_EQ(Colorizer(false).Underline("x"), "x");
}

// The count differs from the table writer's, which pads by display width: there "日本" would already
// fill four columns.
TEST(Rpad, PadsByCharactersAndNeverCuts) {
  struct Case {
    std::string text;
    int width;
    std::string want;
  } cases[] = {
      {"abc", 6, "abc   "},  {"abcdefgh", 6, "abcdefgh"}, {"abc", 3, "abc"},
      {"abc", 0, "abc"},     {"abc", -6, "abc   "},       {"", 2, "  "},
      {"日本", 4, "日本  "},  // characters, not display columns
      {"né", 3, "né "},
  };
  for (const auto& c : cases) EXPECT_EQ(Rpad(c.text, c.width), c.want) << c.text << " " << c.width;
}

TEST(TextHelpers, TrimRightSpaceAndBeginsWith) {
  // U+0085, U+00A0 and U+2003 take two or three bytes in UTF-8, so a trim that tested single bytes
  // for ASCII blanks would stop at them. The leading white space must stay.
  EXPECT_EQ(TrimRightSpace(" \tusage \t\r\n\v\f\u0085\u00a0\u2003"), " \tusage");
  EXPECT_EQ(TrimRightSpace("a b"), "a b");
  EXPECT_EQ(TrimRightSpace(" \n"), "");

  EXPECT_TRUE(BeginsWith("abc", "ab"));
  EXPECT_FALSE(BeginsWith("ab", "abc"));
  EXPECT_TRUE(BeginsWith("abc", ""));
  EXPECT_TRUE(BeginsWith("", ""));
  EXPECT_FALSE(BeginsWith("Abc", "ab"));
}

// Points a standard stream's descriptor at another file while it lives.
class ScopedRedirect {
 public:
  // Flushes first so that text buffered earlier still reaches the old file. The old descriptor has
  // to be duplicated before dup2, which closes it. `fd` remains the caller's to close.
  ScopedRedirect(int target, int fd) : target_(target) {
    std::fflush(nullptr);
    saved_ = dup(target);
    dup2(fd, target);
  }
  ~ScopedRedirect() {
    // Text buffered during the redirection belongs to the redirect target, so it is flushed before
    // the old file comes back.
    std::fflush(nullptr);
    dup2(saved_, target_);
    close(saved_);
  }
  // A copy would restore the stream and close the saved descriptor a second time.
  ScopedRedirect(const ScopedRedirect&) = delete;
  ScopedRedirect& operator=(const ScopedRedirect&) = delete;

 private:
  int target_;
  int saved_;
};

class IsTTYEnabledTest : public ::testing::Test {
 protected:
  // The terminal end of a fresh pseudo-terminal, or -1 where the system has none.
  int OpenTerminal() {
#ifdef _WIN32
    return -1;  // a console cannot be made here; StdoutIsTerminal's console check is not covered
#else
    // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test
    // process.
    master_ = std::make_unique<FileDescriptor>(posix_openpt(O_RDWR | O_NOCTTY));
    if (master_->get() < 0 || grantpt(master_->get()) != 0 || unlockpt(master_->get()) != 0)
      return -1;
    // The caller owns the returned descriptor; the master end stays with the fixture.
    return open(ptsname(master_->get()), O_RDWR | O_NOCTTY);
#endif
  }

  // Kept open for the whole test, because closing the master end hangs up the terminal end.
  std::unique_ptr<FileDescriptor> master_;
  // With these three settings the environment gives no reason to refuse colour, so only the
  // terminal test decides until a test overrides one of them.
  ScopedEnv qel_{"QEL_CLI_NO_COLOR", std::nullopt};
  ScopedEnv no_color_{"NO_COLOR", std::nullopt};
  ScopedEnv term_{"TERM", "xterm"};
};

TEST_F(IsTTYEnabledTest, LooksAtStandardOutputOnARealTerminal) {
  FileDescriptor terminal(OpenTerminal());
  if (terminal.get() < 0) GTEST_SKIP() << "no pseudo-terminal available";
  bool colour_before = NewColorizer().Enabled();

  // Each result starts as the opposite of what is expected, so a missing assignment fails the
  // test.
  bool on_terminal = false, dumb_terminal = true, no_color = true;
  {
    ScopedRedirect redirect(STDOUT_FILENO, terminal.get());
    on_terminal = IsTTYEnabled();
    {
      ScopedEnv dumb("TERM", "dumb");
      dumb_terminal = IsTTYEnabled();
    }
    {
      ScopedEnv off("NO_COLOR", "0");
      no_color = IsTTYEnabled();
    }
  }
  EXPECT_TRUE(on_terminal);
  EXPECT_FALSE(dumb_terminal);
  EXPECT_FALSE(no_color);
  // The shared object was decided at start-up and stays so.
  EXPECT_EQ(NewColorizer().Enabled(), colour_before);
}

TEST_F(IsTTYEnabledTest, RedirectedStandardOutputIsNeverColoured) {
  // A writable array, since mkstemp replaces the X characters in place.
  char path[] = "/tmp/styling_testXXXXXX";
  FileDescriptor file(mkstemp(path));
  ASSERT_GE(file.get(), 0);
  // The name can go at once: the open descriptor keeps the file usable, and nothing is left behind
  // afterwards.
  unlink(path);
  FileDescriptor terminal(OpenTerminal());
  bool enabled = true;
  {
    ScopedRedirect redirect(STDOUT_FILENO, file.get());
    // Standard error on a terminal does not matter.
    std::optional<ScopedRedirect> errors;
    // Without a pseudo-terminal the test still runs, only without the standard error part. Being
    // declared later, this redirect is undone before the one of standard output.
    if (terminal.get() >= 0) errors.emplace(STDERR_FILENO, terminal.get());
    enabled = IsTTYEnabled();
  }
  EXPECT_FALSE(enabled);
}

}  // namespace
}  // namespace pluginruntime::component
