/*
 * Compares the help and usage texts of commands with their expected layouts, mostly character for
 * character. Some tests send a command line through TestTree and read the captured output, which
 * also covers how the command is found. Others build commands by hand and call UsageString or
 * HelpString directly: the first gives the usage part, and the second puts the long or short
 * description in front of it when there is one.
 */
#include <gtest/gtest.h>

#include "platform/cli/command.h"
#include "platform/cli/test_tree.h"

namespace platform::cli {
namespace {

using testing::TestTree;

// Covers the root, a group and a leaf in turn. Each flag block is padded by its own longest head,
// so --help sits wide in the root's block, next to --verbose, but narrow in the group's own block,
// where it is alone.
TEST(Help, RootGroupAndLeafLayouts) {
  TestTree tree;
  auto run = tree.Run({"--help"});
  EXPECT_EQ(run.out,
            "App for tests\n"
            "\n"
            "Usage:\n"
            "  app [command]\n"
            "\n"
            "Available Commands:\n"
            "  completion  Generate the autocompletion script for the specified shell\n"
            "  list        List things\n"
            "  policy      Manage policies\n"
            "\n"
            "Flags:\n"
            "  -h, --help            help for app\n"
            "      --verbose int32   Sets the log level\n"
            "\n"
            "Use \"app [command] --help\" for more information about a command.\n");

  // A group run without a subcommand prints its help. The root's --verbose moves to "Global Flags"
  // here because it is inherited.
  EXPECT_EQ(tree.Run({"policy"}).out,
            "Manage policies\n"
            "\n"
            "Usage:\n"
            "  app policy [command]\n"
            "\n"
            "Available Commands:\n"
            "  create      Create a policy\n"
            "  delete      Delete a policy\n"
            "  get         Get a policy\n"
            "\n"
            "Flags:\n"
            "  -h, --help   help for policy\n"
            "\n"
            "Global Flags:\n"
            "      --verbose int32   Sets the log level\n"
            "\n"
            "Use \"app policy [command] --help\" for more information about a command.\n");

  // The command is called by its alias "show", yet the usage line and the help text of the flag
  // use its real name, get.
  EXPECT_EQ(tree.Run({"policy", "show", "--help"}).out,
            "Get a policy\n"
            "\n"
            "Usage:\n"
            "  app policy get NAME [flags]\n"
            "\n"
            "Aliases:\n"
            "  get, show\n"
            "\n"
            "Flags:\n"
            "  -h, --help            help for get\n"
            "  -o, --output string   output format (default \"yaml\")\n"
            "\n"
            "Global Flags:\n"
            "      --verbose int32   Sets the log level\n");
}

TEST(Help, HiddenCommandsAndTheHiddenCompletionCommandAreNotListed) {
  TestTree tree;
  tree.root->completion_options.hidden_default_cmd = true;
  tree.list->hidden = true;
  auto run = tree.Run({});
  // The searched text runs from the heading to the blank line that ends the block, so it matches
  // only when policy is the sole command listed.
  EXPECT_NE(run.out.find("Available Commands:\n  policy      Manage policies\n\n"),
            std::string::npos)
      << run.out;
  // Still there to run.
  EXPECT_NE(tree.Run({"completion", "bash"}).out.find("complete -F"), std::string::npos);
}

// guide has neither a run function nor subcommands, which makes it a help topic: it is listed
// under its full path, apart from sub. Just the first example line is indented, since the example
// text is inserted as it stands.
TEST(Help, RunnableWithSubcommandsExamplesAndTopics) {
  auto tool = std::make_shared<Command>("tool", "A tool");
  tool->aliases = {"t"};
  tool->example = "tool run x\ntool stop";
  tool->run = ArbitraryArgs;
  auto sub = std::make_shared<Command>("sub", "Sub command");
  sub->run = ArbitraryArgs;
  auto guide = std::make_shared<Command>("guide", "A guide");
  tool->AddCommand(sub);
  tool->AddCommand(guide);
  EXPECT_EQ(tool->UsageString(),
            "Usage:\n"
            "  tool\n"
            "\n"
            "  tool [command]\n"
            "\n"
            "Aliases:\n"
            "  tool, t\n"
            "\n"
            "Examples:\n"
            "  tool run x\n"
            "tool stop\n"
            "\n"
            "Available Commands:\n"
            "  sub         Sub command\n"
            "\n"
            "Additional help topics:\n"
            "  tool guide  A guide\n"
            "\n"
            "Use \"tool [command] --help\" for more information about a command.\n");
  // Neither runnable nor with subcommands: the heading alone, and no usage in its help.
  EXPECT_EQ(guide->UsageString(), "Usage:\n");
  EXPECT_EQ(guide->HelpString(), "A guide\n\n");
}

TEST(Help, LongHelpIsTrimmedAndPreferred) {
  Command command("cmd", "short");
  command.run = ArbitraryArgs;
  command.long_help = "Long text.\n  \t\n";
  EXPECT_EQ(command.HelpString(), "Long text.\n\nUsage:\n  cmd\n");
  // A long help of blanks still takes precedence over the short help, but trimming leaves nothing,
  // so the usage follows without an empty paragraph before it.
  command.long_help = " \n";
  EXPECT_EQ(command.HelpString(), "Usage:\n  cmd\n");
  command.long_help.clear();
  command.short_help.clear();
  // With no text and nothing to run, the help is empty and lacks even the usage heading.
  command.run = nullptr;
  EXPECT_EQ(command.HelpString(), "");
}

TEST(Help, UsageFunctionIsInheritedFromTheNearestAncestor) {
  TestTree tree;
  tree.root->SetUsageFunc([](Command& c) { return "root's for " + c.Name() + "\n"; });
  EXPECT_EQ(tree.get->UsageString(), "root's for get\n");
  EXPECT_EQ(tree.get->HelpString(), "Get a policy\n\nroot's for get\n");
  // policy is nearer to get than the root is, so its function now wins for get. list is not below
  // policy and keeps the root's.
  tree.policy->SetUsageFunc([](Command& c) { return "policy's for " + c.Name() + "\n"; });
  EXPECT_EQ(tree.get->UsageString(), "policy's for get\n");
  EXPECT_EQ(tree.list->UsageString(), "root's for list\n");
  // Errors are followed by the replaced usage too.
  tree.get->silence_usage = false;
  // get needs one argument and receives none. The function's text already ends its line, and
  // printing adds one more line break, hence the blank line at the end.
  EXPECT_EQ(tree.Run({"policy", "get"}).err,
            "Error: accepts 1 arg(s), received 0\npolicy's for get\n\n");
}

TEST(Help, FlagListingsDropTrailingBlanks) {
  Command command("cmd", "short");
  command.run = ArbitraryArgs;
  std::string value;
  // The default is empty, so nothing is appended after the help text and its three blanks would
  // otherwise end the line.
  command.Flags().StringVar(&value, "name", "", "the name   ");
  EXPECT_EQ(command.UsageString(),
            "Usage:\n"
            "  cmd [flags]\n"
            "\n"
            "Flags:\n"
            "      --name string   the name\n");
}

}  // namespace
}  // namespace platform::cli
