#include "pluginruntime/plugin/usage.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "pluginruntime/component/styling.h"
#include "tests/common/scoped_env.h"

namespace pluginruntime::plugin {
namespace {

using platform::cli::kCommandDisplayNameAnnotation;

// Setting these three variables is how the tests steer GetInvocationContext, which the layout
// functions call themselves.
constexpr const char* kGroupVariable = "QEL_CLI_INVOKED_GROUP";
constexpr const char* kCommandVariable = "QEL_CLI_INVOKED_COMMAND";
constexpr const char* kMappedVariable = "QEL_CLI_COMMAND_MAPPED_FROM";

// Unsets the invocation variables for one test, lets it set them, and restores them after.
class ScopedInvocationEnv {
 public:
  void Invoke(const std::string& group, const std::string& command, const std::string& MappedFrom) {
    group_.Set(group);
    command_.Set(command);
    mapped_.Set(MappedFrom);
  }

 private:
  // Starting from nullopt keeps values in the developer's own shell from changing the results.
  tests::common::ScopedEnv group_{kGroupVariable, std::nullopt};
  tests::common::ScopedEnv command_{kCommandVariable, std::nullopt};
  tests::common::ScopedEnv mapped_{kMappedVariable, std::nullopt};
};

// With no run handler the command is not runnable, so it acts as a group or, without children, as
// a help topic.
std::shared_ptr<Command> Group(const std::string& use, const std::string& shortHelp) {
  return std::make_shared<Command>(use, shortHelp);
}

std::shared_ptr<Command> Leaf(const std::string& use, const std::string& shortHelp) {
  auto command = std::make_shared<Command>(use, shortHelp);
  command->run = [](Command&, const std::vector<std::string>&) -> platform::Result<void> {
    return {};
  };
  command->silence_usage = true;
  return command;
}

// Most tests call the layout functions without Execute, so the help flag is put on every command
// of the tree up front. The "-h, --help" lines in the expected texts come from here.
void AddHelpFlags(Command& command) {
  command.InitDefaultHelpFlag();
  for (const auto& child : command.Children()) AddHelpFlags(*child);
}

// secret (display name "secret", persistent --verbose, the help layout as usage function)
// ├── generate-docs   hidden, runnable
// ├── policy          group: create, delete NAME, get NAME (alias show, example), list, update
// ├── role            group: create
// └── topics          neither runnable nor with subcommands: a help topic
struct HelpTree {
  // The flags are bound to the addresses of these fields. They are declared before the commands so
  // that they are destroyed after them, and a copy of the tree would still have its flags bound to
  // the original's fields.
  std::int32_t verbose = 0;
  std::string file, output;
  bool yes = false;
  std::shared_ptr<Command> root = Group("secret", "Secret Store Plugin for QEL CLI");
  std::shared_ptr<Command> docs = Leaf("generate-docs", "Generate docs");
  std::shared_ptr<Command> policy = Group("policy", "Manage policies");
  std::shared_ptr<Command> create = Leaf("create", "Create a policy");
  std::shared_ptr<Command> remove = Leaf("delete NAME", "Delete a policy");
  std::shared_ptr<Command> get = Leaf("get NAME", "Get a policy");
  std::shared_ptr<Command> role = Group("role", "Manage roles");
  std::shared_ptr<Command> roleCreate = Leaf("create", "Create a role");
  std::shared_ptr<Command> topics = Group("topics", "About the secret store");

  HelpTree() {
    root->annotations[std::string(kCommandDisplayNameAnnotation)] = "secret";
    root->PersistentFlags().Int32Var(
        &verbose, "verbose", 0, "Sets the log level between 0 to 9 for this command invocation.");
    root->SetUsageFunc(printHelp);
    docs->hidden = true;
    create->Flags().StringVarP(&file, "file", "f", "", "YAML file containing the policy");
    remove->Flags().BoolVarP(&yes, "yes", "y", false, "Confirm deletion without prompt");
    get->aliases = {"show"};
    get->example = "qel secret policy get admin\nqel secret policy get admin -o json";
    get->Flags().StringVarP(&output, "output", "o", "yaml", "output format");
    for (const auto& child : {create, remove, get}) policy->AddCommand(child);
    policy->AddCommand(Leaf("list", "List policies"));
    policy->AddCommand(Leaf("update", "Update a policy"));
    role->AddCommand(roleCreate);
    for (const auto& child : {docs, policy, role, topics}) root->AddCommand(child);
    AddHelpFlags(*root);
  }
};

// The text starts with the empty line that sets the section off, so it can follow a local flag
// section directly.
constexpr const char* kGlobalFlags =
    "\nGlobal Flags:\n"
    "      --verbose int32   Sets the log level between 0 to 9 for this command invocation.\n";

const std::string kPolicyHelp =
    std::string(
        "Usage:\n"
        "  qel secret policy [command]\n"
        "\n"
        "Available Commands:\n"
        "  create      Create a policy\n"
        "  delete      Delete a policy\n"
        "  get         Get a policy\n"
        "  list        List policies\n"
        "  update      Update a policy\n"
        "\n"
        "Flags:\n"
        "  -h, --help   help for policy\n") +
    kGlobalFlags +
    "\n"
    "Use \"qel secret policy [command] --help\" for more information about a "
    "command.\n";

class UsageTest : public ::testing::Test {
 protected:
  // Declared first, so the variables are unset before the tree is built and restored after it is
  // gone.
  ScopedInvocationEnv env;
  // With colour off the expected strings need no escape codes around the section titles.
  component::ScopedColorForTesting color{false};
  HelpTree tree;
};

TEST_F(UsageTest, PrintHelpLaysOutEverySection) {
  auto runnableGroup = tree.role;
  runnableGroup->run = tree.create->run;
  auto lonely = Group("lonely", "Nothing to show");
  std::string last;
  std::int32_t level = 0;
  auto base = Group("base", "");
  base->PersistentFlags().Int32Var(
      &level, "verbose", 0, "Sets the log level between 0 to 9 for this command invocation.");
  auto trailing = Leaf("trailing", "Flag help ending in blanks");
  trailing->Flags().StringVar(&last, "zzz", "", "last one  ");
  base->AddCommand(trailing);

  struct Case {
    std::string label;
    Command* command;
    std::string expected;
  };
  const Case cases[] = {
      // The hidden generate-docs sets both pad widths: 13 for names, 20 for command paths;
      // topics, with neither handler nor subcommands, is a help topic and no command.
      {"root", tree.root.get(),
       "Usage:\n"
       "  qel secret [command]\n"
       "\n"
       "Available Commands:\n"
       "  policy        Manage policies\n"
       "  role          Manage roles\n"
       "\n"
       "Flags:\n"
       "  -h, --help            help for secret\n"
       "      --verbose int32   Sets the log level between 0 to 9 for this command invocation.\n"
       "\n"
       "Additional help topics:\n"
       "  secret topics        About the secret store\n"
       "\n"
       "Use \"qel secret [command] --help\" for more information about a command.\n"},
      {"group", tree.policy.get(), kPolicyHelp},
      {"leaf", tree.create.get(),
       std::string("Usage:\n"
                   "  qel secret policy create [flags]\n"
                   "\n"
                   "Flags:\n"
                   "  -f, --file string   YAML file containing the policy\n"
                   "  -h, --help          help for create\n") +
           kGlobalFlags},
      {"aliases and examples", tree.get.get(),
       std::string("Usage:\n"
                   "  qel secret policy get NAME [flags]\n"
                   "\n"
                   "Aliases:\n"
                   "  get, show\n"
                   "\n"
                   "Examples:\n"
                   "  qel secret policy get admin\n"
                   "qel secret policy get admin -o json\n"
                   "\n"
                   "Flags:\n"
                   "  -h, --help            help for get\n"
                   "  -o, --output string   output format (default \"yaml\")\n") +
           kGlobalFlags},
      {"runnable with subcommands", runnableGroup.get(),
       std::string("Usage:\n"
                   "  qel secret role [flags]\n"
                   "\n"
                   "  qel secret role [command]\n"
                   "\n"
                   "Available Commands:\n"
                   "  create      Create a role\n"
                   "\n"
                   "Flags:\n"
                   "  -h, --help   help for role\n") +
           kGlobalFlags +
           "\n"
           "Use \"qel secret role [command] --help\" for more information about a command.\n"},
      {"nothing", lonely.get(), "Usage:\n"},
      {"trailing blanks", trailing.get(),
       std::string("Usage:\n"
                   "  qel base trailing [flags]\n"
                   "\n"
                   "Flags:\n"
                   "      --zzz string   last one\n") +
           kGlobalFlags},
  };
  for (const auto& c : cases) EXPECT_EQ(printHelp(*c.command), c.expected) << c.label;
}

TEST_F(UsageTest, HelpOutputOfTheFrameworkUsesTheLayout) {
  std::ostringstream out, err;
  tree.root->SetOut(&out);
  tree.root->SetErr(&err);
  // The command is named before the flag, so the help shown is that of policy, printed through the
  // usage function it inherits from the root.
  ASSERT_TRUE(tree.root->Execute({"policy", "--help"}).has_value());
  // The framework puts the short description and an empty line in front; printHelp itself writes
  // no description.
  EXPECT_EQ(out.str(), "Manage policies\n\n" + kPolicyHelp);
  EXPECT_EQ(err.str(), "");
}

TEST_F(UsageTest, MappedInvocationNamesCommandsAsTyped) {
  struct Case {
    std::string group, command, mapped;
    Command* target;
    std::string usage;
  };
  const Case cases[] = {
      {"", "policy", "policy", tree.create.get(), "Usage:\n  qel policy create\n"},
      {"", "policy", "policy", tree.remove.get(), "Usage:\n  qel policy delete NAME\n"},
      {"", "policy", "policy", tree.policy.get(), "Usage:\n  qel policy [command]\n"},
      {"ops", "pol", "policy", tree.get.get(), "Usage:\n  qel ops pol get NAME\n"},
      // The mapped source is the command itself: its argument part follows the typed name.
      {"", "show-policy", "policy get", tree.get.get(), "Usage:\n  qel show-policy NAME\n"},
      {"", "mkrole", "role create", tree.roleCreate.get(), "Usage:\n  qel mkrole\n"},
      // Outside the mapped source, or a source that names nothing: the typed name alone.
      {"", "policy", "policy", tree.roleCreate.get(), "Usage:\n  qel policy\n"},
      {"", "policy", "nosuch", tree.create.get(), "Usage:\n  qel policy\n"},
      // Not a mapped invocation: the framework's use line and path.
      {"", "secret", "", tree.create.get(), "Usage:\n  qel secret policy create [flags]\n"},
      {"ops", "", "", tree.policy.get(), "Usage:\n  qel secret policy [command]\n"},
  };
  for (const auto& c : cases) {
    env.Invoke(c.group, c.command, c.mapped);
    EXPECT_EQ(formatUsageHelpSection(*c.target), c.usage) << c.command << " / " << c.mapped;
  }

  env.Invoke("", "policy", "policy");
  EXPECT_EQ(formatHelpFooter(*tree.policy),
            "\nUse \"qel policy [command] --help\" for more information about a command.\n");
  EXPECT_EQ(formatHelpFooter(*tree.create), "");
  const std::string help = printHelp(*tree.policy);
  EXPECT_TRUE(help.starts_with("Usage:\n  qel policy [command]\n\nAvailable Commands:\n  create "))
      << help;
}

TEST_F(UsageTest, AliasesLineLeadsWithTheNameAsInvoked) {
  // The aliases are added here and not in HelpTree, where they would put an Aliases section into
  // the texts other tests expect.
  tree.policy->aliases = {"pol"};
  tree.create->aliases = {"new"};
  tree.root->aliases = {"sec"};
  struct Case {
    std::string command, mapped;
    Command* target;
    std::string aliases;
  };
  // The typed name leads only if the target is the mapped source itself. With "policy" typed as
  // "policies", policy shows "policies", while create below it keeps "create" and the root keeps
  // its display name. A source that names nothing leaves policy with its own name.
  const Case cases[] = {
      {"", "", tree.policy.get(), "policy, pol"},
      {"", "", tree.root.get(), "secret, sec"},
      {"policies", "policy", tree.policy.get(), "policies, pol"},
      {"policies", "policy", tree.create.get(), "create, new"},
      {"policies", "policy", tree.root.get(), "secret, sec"},
      {"policies", "nosuch", tree.policy.get(), "policy, pol"},
      {"show-policy", "policy get", tree.get.get(), "show-policy, show"},
  };
  for (const auto& c : cases) {
    env.Invoke("", c.command, c.mapped);
    EXPECT_EQ(aliasesWithMappedName(*c.target), c.aliases) << c.command << " / " << c.mapped;
  }

  // The root shows its display name, also when it differs from its own name.
  tree.root->annotations[std::string(kCommandDisplayNameAnnotation)] = "hoard";
  // A mapping is active here to show that the display name still takes precedence over it.
  env.Invoke("", "policies", "policy");
  EXPECT_EQ(aliasesWithMappedName(*tree.root), "hoard, sec");
  // The same mapping is still set, so the full page of policy must show the typed name in its
  // Aliases section.
  EXPECT_NE(printHelp(*tree.policy).find("\nAliases:\n  policies, pol\n"), std::string::npos);
}

TEST_F(UsageTest, FooterOpeningDependsOnTheHostNameInThePath) {
  EXPECT_EQ(formatHelpFooter(*tree.policy),
            "\nUse \"qel secret policy [command] --help\" for more information about a command.\n");
  tree.root->annotations[std::string(kCommandDisplayNameAnnotation)] = "qel secret";
  EXPECT_EQ(
      formatHelpFooter(*tree.policy),
      "\nUse \" qel secret policy [command] --help\" for more information about a command.\n");
  EXPECT_EQ(formatHelpFooter(*tree.create), "");
}

TEST_F(UsageTest, SectionTitlesAreBoldWhenColourIsOn) {
  component::ScopedColorForTesting on(true);
  EXPECT_EQ(
      printHelp(*tree.remove),
      "\x1b[1mUsage:\x1b[0m\n"
      "  qel secret policy delete NAME [flags]\n"
      "\n"
      "\x1b[1mFlags:\x1b[0m\n"
      "  -h, --help   help for delete\n"
      "  -y, --yes    Confirm deletion without prompt\n"
      "\n"
      "\x1b[1mGlobal Flags:\x1b[0m\n"
      "      --verbose int32   Sets the log level between 0 to 9 for this command invocation.\n");
  const std::string group = printHelp(*tree.policy);
  EXPECT_NE(group.find("\n\x1b[1mAvailable Commands:\x1b[0m\n  create      Create a policy\n"),
            std::string::npos)
      << group;
}

}  // namespace
}  // namespace pluginruntime::plugin
