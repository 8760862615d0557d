// The command tree: argument and flag errors, groups, built-ins, exit statuses.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/e2e/plugin_fixture.h"

namespace e2e {
namespace {

using CommandTreeTest = PluginTest;

// The rows cover wrong argument counts, missing required flags, unknown flags and bad flag values.
// Commands that take no arguments report a stray word as an unknown command, those that take one
// report the count. The level for --verbose is an int32, so 99999999999 is well formed but beyond
// 2147483647 and gives "out of range", while abc gives "invalid syntax".
TEST_F(CommandTreeTest, CommandLineErrorsFailBeforeAnyRequest) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"policy", "get"}, "Error: accepts 1 arg(s), received 0\n"},
      {{"policy", "get", "a", "b"}, "Error: accepts 1 arg(s), received 2\n"},
      {{"delete"}, "Error: accepts 1 arg(s), received 0\n"},
      {{"policy", "create", "extra"},
       "Error: unknown command \"extra\" for \"secret policy create\"\n"},
      {{"list", "x"}, "Error: unknown command \"x\" for \"secret list\"\n"},
      {{"create"}, "Error: required flag(s) \"file\" not set\n"},
      {{"policy", "update"}, "Error: required flag(s) \"file\" not set\n"},
      {{"role", "create"}, "Error: required flag(s) \"file\" not set\n"},
      {{"policy", "create", "-f"}, "Error: flag needs an argument: 'f' in -f\n"},
      // A switch takes no value from a lone "=": it is read as one more short form.
      {{"policy", "delete", "team1-db", "-y="}, "Error: unknown shorthand flag: '=' in -=\n"},
      {{"policy", "list", "--colour"}, "Error: unknown flag: --colour\n"},
      {{"policy", "list", "--verbose=abc"},
       "Error: invalid argument \"abc\" for \"--verbose\" flag: strconv.ParseInt: parsing \"abc\": "
       "invalid syntax\n"},
      {{"get", "x", "--verbose", "99999999999"},
       "Error: invalid argument \"99999999999\" for \"--verbose\" flag: strconv.ParseInt: parsing "
       "\"99999999999\": "
       "value out of range\n"},
  };
  for (const auto& c : cases) {
    RunResult run = Run(c.args);
    EXPECT_EQ(run.status, 1) << c.args[0];
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
  }
  // Checked once after the loop; the service keeps its log across the runs, so a request from any
  // row would show.
  EXPECT_TRUE(service_->requests().empty());
}

// Only the root treats an unknown word as an error with a hint: "polcy" is one letter short of
// "policy". A group such as policy answers an unknown word with its help and status 0, as the next
// test shows.
TEST_F(CommandTreeTest, UnknownFirstWordNamesTheRootAndSuggests) {
  RunResult run = Run({"polcy"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "Error: unknown command \"polcy\" for \"secret\"\n\nDid you mean this?\n\tpolicy\n\n"
            "Run 'secret --help' for usage.\n");
}

TEST_F(CommandTreeTest, GroupsShowHelpForMissingOrUnknownSubcommands) {
  // The first list spells out its type so that the element type of the loop can be deduced; the
  // second then converts to it.
  for (std::vector<std::string> args : {std::vector<std::string>{"policy"}, {"policy", "nosuch"}}) {
    RunResult run = Run(args);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    // The unknown word leaves no trace: both forms print the same help on standard output. Usage
    // lines begin with "qel secret", whereas the error messages call the program just "secret".
    EXPECT_EQ(
        run.out,
        "Manage policies for secret-store\n\n"
        "Usage:\n"
        "  qel secret policy [command]\n\n"
        "Available Commands:\n"
        "  apply       Create or update policies for secret-store from files\n"
        "  create      Create a policy for secret-store\n"
        "  delete      Delete a policy for secret-store\n"
        "  diff        Show the changes that apply would make to policies for secret-store\n"
        "  get         Get a policy for secret-store\n"
        "  list        List all policies configured in the secret-store\n"
        "  update      Update a policy for secret-store\n\n"
        "Flags:\n"
        "  -h, --help   help for policy\n\n"
        "Global Flags:\n"
        "      --verbose int32   Sets the log level between 0 to 9 for this command invocation.\n\n"
        "Use \"qel secret policy [command] --help\" for more information about a command.\n");
  }
}

// Compares the whole text, so a new flag, a changed default or a longer flag name that shifts the
// columns has to be carried over here.
TEST_F(CommandTreeTest, LeafHelpListsItsFlags) {
  RunResult run = Run({"policy", "list", "--help"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(
      run.out,
      "List all policies configured in the secret-store\n\n"
      "Usage:\n"
      "  qel secret policy list [flags]\n\n"
      "Flags:\n"
      "  -h, --help            help for list\n"
      "      --no-headers      Print the table of names without its NAME line\n"
      "  -o, --output string   output format: table (default), json, yaml, name (bare names, one "
      "a line), "
      "jsonpath=TEMPLATE, jsonpath-file=PATH (default \"table\")\n\n"
      "Global Flags:\n"
      "      --verbose int32   Sets the log level between 0 to 9 for this command invocation.\n");
}

// Without arguments the root prints its help and succeeds, like a group without a subcommand. The
// built-ins run in the next test, such as version and lint, are not listed.
TEST_F(CommandTreeTest, RootHelpHidesBuiltins) {
  RunResult run = Run({});
  EXPECT_EQ(run.status, 0);
  // The column shows the hidden names at work: generate-docs has 13 characters, so with one space
  // the descriptions start 14 places after the names, against 12 in the help for policy.
  EXPECT_EQ(
      run.out,
      "Secret Store Plugin for QEL CLI\n\n"
      "Usage:\n"
      "  qel secret [command]\n\n"
      "Available Commands:\n"
      // Names are padded to the longest child name, hidden built-ins included.
      "  apply         Create or update secrets from files\n"
      "  create        Create a secret\n"
      "  delete        Delete a secret\n"
      "  diff          Show the changes that apply would make to secrets\n"
      "  get           Get a secret\n"
      "  list          List secrets\n"
      "  policy        Manage policies for secret-store\n"
      "  role          Manage roles for secret-store\n"
      "  update        Update a secret\n\n"
      "Flags:\n"
      "  -h, --help            help for secret\n"
      "      --verbose int32   Sets the log level between 0 to 9 for this command invocation.\n\n"
      "Use \"qel secret [command] --help\" for more information about a command.\n");
}

TEST_F(CommandTreeTest, BuiltinsReportTheDescriptor) {
  // The version and SHA macros must be string literals, since they are joined to the text beside
  // them at compile time.
  EXPECT_EQ(Run({"version"}).out, SECRET_E2E_VERSION "\n");
  EXPECT_EQ(Run({"describe", "extra", "words"}).out, "Secret Store Plugin for QEL CLI\n");
  RunResult info = Run({"info"});
  EXPECT_EQ(info.status, 0);
  // The info line is checked from both ends, because the value of pluginRuntimeVersion between
  // them is left open.
  EXPECT_TRUE(info.out.starts_with(
      R"({"name":"secret","description":"Secret Store Plugin for QEL CLI","version":")" SECRET_E2E_VERSION
      R"(","buildSHA":")" SECRET_E2E_SHA
      R"(","releaseType":"ga","digest":"","group":"Manage","docURL":"","completionType":0,"pluginRuntimeVersion":")"))
      << info.out;
  EXPECT_TRUE(info.out.ends_with("\",\"binaryArch\":\"" + PluginArch() + "\"}\n")) << info.out;
  RunResult lint = Run({"lint"});
  EXPECT_EQ(lint.status, 0) << lint.out << lint.err;
  // Lint is silent when it finds nothing, so joining both streams checks them in one go.
  EXPECT_EQ(lint.out + lint.err, "");

  // "-d=" names the folder "=", here inside the scratch folder.
  ASSERT_TRUE(std::filesystem::create_directory(dir_.File("=")));
  // Runs inside the scratch folder because "=" is a relative path. Unlike the switch -y, which
  // takes no value, -d needs one, so the "=" that follows it is read as that value.
  RunResult docs = RunIn(dir_.path(), {"generate-docs", "-d="});
  EXPECT_EQ(docs.status, 0) << docs.err;
  EXPECT_EQ(docs.out + docs.err, "");
  EXPECT_TRUE(std::filesystem::exists(dir_.File("=") + "/qel_secret.md"));
}

// A bad level in the environment is only a warning: the command still prints its result and ends
// with status 0. The same text given to --verbose is an error with status 1.
TEST_F(CommandTreeTest, InvalidLogLevelIsReportedFirst) {
  RunResult run = Run({"version"}, "", {{"QEL_CLI_LOG_LEVEL", "abc"}});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "invalid value \"abc\" for QEL_CLI_LOG_LEVEL\n");
  EXPECT_EQ(run.out, SECRET_E2E_VERSION "\n");
}

TEST_F(CommandTreeTest, MissingContextIsAnError) {
  UseContexts({});
  RunResult run = Run({"policy", "list"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  // Names the configuration file in use, so the text has to be put together at run time. Both runs
  // below begin with it, whatever the log level.
  const std::string warning =
      "[!] the client configuration " + config_ + " sets no current context\n";
  EXPECT_EQ(run.err, warning +
                         "Error: failed to fetch the namespace and endpoint from configs: failed "
                         "to get the list of "
                         "current context. Current context may not be set\n");
  // Level 4 adds two log lines between the warning and the error: first the inner cause, then the
  // same cause wrapped in what was being attempted. The final error line is the same as without
  // the flag.
  RunResult verbose = Run({"policy", "list", "--verbose", "4"});
  EXPECT_EQ(verbose.err,
            warning +
                "[x] failed to get the list of current context. Current context may not be set\n"
                "[x] failed to fetch the namespace and endpoint from configs: failed to get the "
                "list of current "
                "context. Current context may not be set\n"
                "Error: failed to fetch the namespace and endpoint from configs: failed to get the "
                "list of current "
                "context. Current context may not be set\n");
}

}  // namespace
}  // namespace e2e
