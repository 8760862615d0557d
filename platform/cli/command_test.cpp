#include "platform/cli/command.h"

#include <gtest/gtest.h>

#include "platform/cli/test_tree.h"

namespace platform::cli {
namespace {

using testing::TestTree;

// A recorded line holds the kind of call, the command path, the positional arguments in brackets
// and the verbose value. For `policy --verbose=9 show -o json p1` the alias `show` resolves to
// `get`, -o consumes `json`, and `[p1]` with `verbose=9` is left. Comparing the whole list also
// proves that the hook comes before the handler and that both see the same arguments.
TEST(Execute, DispatchesWithFlagsAnywhere) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> calls;
  } cases[] = {
      {{"policy", "create", "-f", "p.yaml"},
       {"hook app policy create [] verbose=0", "run app policy create [] verbose=0"}},
      {{"--verbose", "3", "policy", "get", "p1"},
       {"hook app policy get [p1] verbose=3", "run app policy get [p1] verbose=3"}},
      {{"policy", "--verbose=9", "show", "-o", "json", "p1"},
       {"hook app policy get [p1] verbose=9", "run app policy get [p1] verbose=9"}},
      {{"policy", "delete", "p1", "-y"},
       {"hook app policy delete [p1] verbose=0", "run app policy delete [p1] verbose=0"}},
      {{"policy", "get", "--", "-p1"},
       {"hook app policy get [-p1] verbose=0", "run app policy get [-p1] verbose=0"}},
      {{"policy", "get", ""},
       {"hook app policy get [] verbose=0", "run app policy get [] verbose=0"}},
      // The word naming a command leaves the command line where it first occurs, as in the
      // framework: here as the value of -o, which then takes "--verbose=1" as its value.
      {{"policy", "-o", "get", "--verbose=1", "get"},
       {"hook app policy get [get] verbose=0", "run app policy get [get] verbose=0"}},
  };
  // A new tree per case keeps a verbose value or a recorded call of one case out of the next.
  for (const Case& c : cases) {
    TestTree tree;
    auto run = tree.Run(c.args);
    ASSERT_TRUE(run.result) << run.err;
    EXPECT_EQ(tree.calls, c.calls);
    EXPECT_EQ(run.err, "");
  }
  // Checks that parsed values reach the bound variables. -o takes the next word as its value,
  // while the boolean -y stands alone and leaves `p1` as an argument.
  TestTree tree;
  ASSERT_TRUE(tree.Run({"policy", "get", "-o", "json", "p1"}).result);
  EXPECT_EQ(tree.output, "json");
  ASSERT_TRUE(tree.Run({"policy", "delete", "-y", "p1"}).result);
  EXPECT_TRUE(tree.yes);
}

// The cases pin which check fails first. `policy create extra -f x` breaks the argument rule,
// `policy create` passes it and then fails on the required flag, and a parse error comes before
// both. In `policy "" get p1` lookup skips the empty word but leaves it in the command line, so
// `get` receives `""` and `p1` and counts 2. In `-y=` the letter y is consumed as a flag first, so
// the message names only the rest, `-=`.
TEST(Execute, ErrorsStopBeforeTheHook) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"policy", "create"}, R"(required flag(s) "file" not set)"},
      {{"policy", "create", "extra", "-f", "x"},
       R"(unknown command "extra" for "app policy create")"},
      {{"policy", "get"}, "accepts 1 arg(s), received 0"},
      {{"policy", "get", "a", "b"}, "accepts 1 arg(s), received 2"},
      {{"policy", "create", "--nope"}, "unknown flag: --nope"},
      {{"policy", "create", "-x"}, "unknown shorthand flag: 'x' in -x"},
      {{"policy", "create", "-f"}, "flag needs an argument: 'f' in -f"},
      {{"list", "--verbose=abc"},
       R"(invalid argument "abc" for "--verbose" flag: strconv.ParseInt: parsing "abc": invalid syntax)"},
      {{"list", "--verbose", "99999999999"},
       R"(invalid argument "99999999999" for "--verbose" flag: strconv.ParseInt: parsing "99999999999": value out of range)"},
      {{"policy", "delete", "p1", "--yes=maybe"},
       R"(invalid argument "maybe" for "-y, --yes" flag: strconv.ParseBool: parsing "maybe": invalid syntax)"},
      {{"policy", "delete", "p1", "-y="}, "unknown shorthand flag: '=' in -="},
      // Empty words are arguments of the command found so far.
      {{"policy", "", "create", "-f", "x"}, R"(unknown command "" for "app policy create")"},
      {{"policy", "", "get", "p1"}, "accepts 1 arg(s), received 2"},
      // "-é" is no short form that takes the next word: "get" still names the command.
      {{"policy", "-é", "get", "p1"}, "unknown shorthand flag: 'é' in -é"},
      {{"-é", "list"}, "unknown shorthand flag: 'é' in -é"},
      {{"list", "--output"}, "flag needs an argument: --output"},
      {{"policy", "get", "p1", "--yes"}, "unknown flag: --yes"},
  };
  for (const Case& c : cases) {
    TestTree tree;
    auto run = tree.Run(c.args);
    ASSERT_FALSE(run.result) << c.args.back();
    EXPECT_EQ(run.result.error().text(), c.error);
    // Leaves silence usage: the error line alone.
    EXPECT_EQ(run.err, "Error: " + c.error + "\n");
    EXPECT_EQ(run.out, "");
    // The hook records as well, so an empty log shows that neither the hook nor the handler ran.
    EXPECT_TRUE(tree.calls.empty()) << c.args.back();
  }
}

TEST(Execute, OneCommandChangesItsFailureStatus) {
  struct Case {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{"policy", "get", "p1", "--nope"}, 2},  // flag error
      {{"policy", "get"}, 2},                  // argument error
      {{"policy", "get", "fail"}, 2},          // handler error without a status of its own
      {{"policy", "get", "differ"}, 1},        // the handler's own status stands
      {{"policy", "delete"}, 0},               // other commands keep the caller's choice
  };
  for (const Case& c : cases) {
    TestTree tree;
    tree.get->failure_status = 2;
    tree.get->run = [](Command&, const std::vector<std::string>& args) -> Result<void> {
      if (args.at(0) == "differ") return Fail(Error::Reported("differs").WithExitStatus(1));
      return Fail("failed");
    };
    auto run = tree.Run(c.args);
    ASSERT_FALSE(run.result) << c.args.back();
    EXPECT_EQ(run.result.error().exit_status(), c.status) << c.args.back();
  }
}

// `file` is already required on `create`. Passing only --beta leaves two flags unset, and `alpha`
// comes first although it was marked last: the names are listed in sorted order, not in order of
// marking.
TEST(Execute, SeveralRequiredFlagsAreNamedInOrder) {
  TestTree tree;
  std::string a, b;
  tree.create->Flags().StringVar(&b, "beta", "", "");
  tree.create->Flags().StringVar(&a, "alpha", "", "");
  ASSERT_TRUE(tree.create->MarkFlagRequired("beta"));
  ASSERT_TRUE(tree.create->MarkFlagRequired("alpha"));
  auto run = tree.Run({"policy", "create", "--beta", "x"});
  EXPECT_EQ(run.result.error().text(), R"(required flag(s) "alpha", "file" not set)");
  // Marking a name that no flag has returns an error at once instead of failing later in a run.
  EXPECT_FALSE(tree.create->MarkFlagRequired("nope"));
}

// Only one persistent hook runs per command. The hook on `policy` replaces the root's for `get`
// and does not add to it, while `list`, which has no nearer hook, still gets the root's.
TEST(Execute, NearestPersistentHookRunsAndItsErrorStops) {
  TestTree tree;
  tree.policy->persistent_pre_run = tree.Recorder("policy-hook");
  ASSERT_TRUE(tree.Run({"policy", "get", "p1"}).result);
  ASSERT_TRUE(tree.Run({"list"}).result);
  EXPECT_EQ(tree.calls, (std::vector<std::string>{
                            "policy-hook app policy get [p1] verbose=0",
                            "run app policy get [p1] verbose=0",
                            "hook app list [] verbose=0",
                            "run app list [] verbose=0",
                        }));

  // The log still holds the four lines from above, and the check below needs it empty to show that
  // a failing hook keeps the handler from running.
  tree.calls.clear();
  tree.root->persistent_pre_run = [](Command&, const std::vector<std::string>&) -> Result<void> {
    return Fail("hook failed");
  };
  auto run = tree.Run({"list"});
  EXPECT_EQ(run.result.error().text(), "hook failed");
  EXPECT_EQ(run.err, "Error: hook failed\n");
  EXPECT_TRUE(tree.calls.empty());
}

// With `--verbose 2 nosuch policy` the flag and its value are skipped, so `nosuch` is the first
// command word and the valid `policy` after it does not rescue the line. `POL` shows that
// suggestions ignore case. A text with suggestions ends in a line break of its own, so an empty
// line precedes the "Run" hint on the error stream.
TEST(Execute, UnknownCommandAtTheRoot) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"polcy"}, "unknown command \"polcy\" for \"app\"\n\nDid you mean this?\n\tpolicy\n"},
      {{"POL"}, "unknown command \"POL\" for \"app\"\n\nDid you mean this?\n\tpolicy\n"},
      {{"lst"}, "unknown command \"lst\" for \"app\"\n\nDid you mean this?\n\tlist\n"},
      {{"--verbose", "2", "nosuch", "policy"}, "unknown command \"nosuch\" for \"app\""},
      {{"secret"}, "unknown command \"secret\" for \"app\""},  // hidden: never suggested
      {{"", "nosuch"}, "unknown command \"nosuch\" for \"app\""},
      {{"\xff"}, "unknown command \"\\xff\" for \"app\""},
  };
  for (const Case& c : cases) {
    TestTree tree;
    // The hidden command is one letter longer than the typed `secret`, so it would be an obvious
    // suggestion if hidden commands were considered.
    auto hidden = tree.Leaf("secrets", "Hidden", NoArgs);
    hidden->hidden = true;
    tree.root->AddCommand(hidden);
    auto run = tree.Run(c.args);
    ASSERT_FALSE(run.result);
    EXPECT_EQ(run.result.error().text(), c.error);
    EXPECT_EQ(run.err, "Error: " + c.error + "\nRun 'app --help' for usage.\n");
    EXPECT_EQ(run.out, "");
  }

  // The display name replaces `app` in the message, and `silence_errors` on the root suppresses
  // the "Run" hint along with the error line. The error itself is still returned.
  TestTree shown;
  shown.root->annotations[std::string(kCommandDisplayNameAnnotation)] = "qel app";
  shown.root->silence_errors = true;
  auto run = shown.Run({"nosuch"});
  EXPECT_EQ(run.result.error().text(), R"(unknown command "nosuch" for "qel app")");
  EXPECT_EQ(run.err, "");

  // A second tree without silencing shows that the display name is used in the hint as well.
  TestTree loud;
  loud.root->annotations[std::string(kCommandDisplayNameAnnotation)] = "qel app";
  EXPECT_EQ(loud.Run({"nosuch"}).err,
            "Error: unknown command \"nosuch\" for \"qel app\"\nRun 'qel app --help' for usage.\n");
}

// The word has 1,048,576 characters, so work that grows with its length times that of each
// candidate, as an edit distance does, would show up here. The text must end right after the
// root's name, which means no suggestion was added. The same word must also pass unharmed as an
// argument.
TEST(Execute, VeryLongWordsDoNotHang) {
  TestTree tree;
  const std::string huge(1 << 20, 'p');
  auto run = tree.Run({huge});
  ASSERT_FALSE(run.result);
  EXPECT_TRUE(run.result.error().text().ends_with(std::string(100, 'p') + "\" for \"app\""));
  ASSERT_TRUE(tree.Run({"policy", "get", huge}).result);
  EXPECT_EQ(tree.calls.back(), "run app policy get [" + huge + "] verbose=0");
}

TEST(Execute, HelpAndGroupsSucceedWithoutRunning) {
  struct Case {
    std::vector<std::string> args;
    // A pointer to member, because the tree of a case does not exist yet when the table is built.
    // It is applied to the fresh tree inside the loop.
    std::shared_ptr<Command> TestTree::*shown;
  } cases[] = {
      {{}, &TestTree::root},
      {{"policy"}, &TestTree::policy},
      {{"policy", "nosuch", "words"}, &TestTree::policy},
      {{"policy", "create", "--help"}, &TestTree::create},  // no required-flag error
      {{"policy", "get", "-h"}, &TestTree::get},
      {{"policy", "delete", "-yh"}, &TestTree::remove},
      {{"help", "policy", "get"}, &TestTree::get},
      {{"help", "policy", "nosuch"}, &TestTree::policy},
      {{"help"}, &TestTree::root},
      {{"--help"}, &TestTree::root},
      // Empty words name no command: the command found so far shows its help.
      {{""}, &TestTree::root},
      {{"", "policy"}, &TestTree::policy},
      {{"help", ""}, &TestTree::root},
      {{"help", "policy", ""}, &TestTree::policy},
  };
  for (const Case& c : cases) {
    TestTree tree;
    auto run = tree.Run(c.args);
    ASSERT_TRUE(run.result) << run.err;
    // `HelpString` is taken after the run, so the help flag and default commands that the run
    // added to the tree appear in both texts.
    EXPECT_EQ(run.out, ((tree).*(c.shown))->HelpString());
    EXPECT_EQ(run.err, "");
    // The help command is a command like others: the hook runs before it.
    for (const auto& call : tree.calls) EXPECT_TRUE(call.starts_with("hook app help")) << call;
  }
}

// An unknown topic is not an error: the run succeeds, and the message and the root's usage go to
// the error stream. Words are shown in backquotes, except that a word containing a backquote gets
// double quotes.
TEST(Execute, HelpForAnUnknownTopic) {
  TestTree tree;
  auto run = tree.Run({"help", "nosuch", "`x`"});
  ASSERT_TRUE(run.result);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "Unknown help topic [`nosuch` \"`x`\"]\n" + tree.root->UsageString());
}

// The leaves silence usage, so `get` has to be switched back first. Either the command or the root
// can silence: once the root does, the setting on `get` no longer matters.
TEST(Execute, UsageFollowsErrorsUnlessSilenced) {
  TestTree tree;
  tree.get->silence_usage = false;
  auto run = tree.Run({"policy", "get"});
  EXPECT_EQ(run.err, "Error: accepts 1 arg(s), received 0\n" + tree.get->UsageString() + "\n");

  tree.root->silence_usage = true;
  EXPECT_EQ(tree.Run({"policy", "get"}).err, "Error: accepts 1 arg(s), received 0\n");
  tree.root->silence_errors = true;
  EXPECT_EQ(tree.Run({"policy", "get"}).err, "");
}

// An error marked as reported suppresses both the "Error:" line and the usage, even with usage
// switched on, so the handler's own line is the whole output. The caller still gets the failure.
TEST(Execute, AFailureAlreadyShownOnlyFails) {
  TestTree tree;
  tree.get->silence_usage = false;
  tree.get->run = [](Command& command, const std::vector<std::string>&) -> Result<void> {
    command.ErrOrStderr() << "[x] refused\n";
    return Fail(Error::Reported("refused"));
  };
  auto run = tree.Run({"policy", "get", "x"});
  ASSERT_FALSE(run.result);
  EXPECT_TRUE(run.result.error().reported());
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "[x] refused\n");
}

// The warning goes to the error stream and changes nothing else: the two recorded calls are the
// hook and the handler.
TEST(Execute, DeprecatedCommandsWarnAndRun) {
  TestTree tree;
  tree.list->deprecated = "use \"policy get\" instead";
  auto run = tree.Run({"list"});
  ASSERT_TRUE(run.result);
  EXPECT_EQ(run.err, "Command \"list\" is deprecated, use \"policy get\" instead\n");
  EXPECT_EQ(tree.calls.size(), 2u);
  EXPECT_FALSE(tree.list->IsAvailableCommand());
}

// `AddCommand` returns nothing and a doubled flag name is only noted, so mistakes surface at the
// next run. They are collected over the whole tree and joined with "; ", and they block even
// `list`, which has none of its own.
TEST(Execute, SetupMistakesAreReportedNotRun) {
  TestTree tree;
  std::string other;
  tree.create->Flags().StringVar(&other, "file", "", "again");
  tree.get->AddCommand(tree.policy);  // an ancestor below its descendant
  auto run = tree.Run({"list"});
  ASSERT_FALSE(run.result);
  EXPECT_EQ(run.result.error().text(),
            "command \"app policy create\": flag redefined: file; "
            "command \"app policy get\": cannot attach \"policy\": it would be below itself");
  EXPECT_EQ(run.err, "Error: " + run.result.error().text() + "\n");
  EXPECT_TRUE(tree.calls.empty());
  // The refused attachment must leave no entry behind, since a cycle in the tree would send walks
  // over children or parents round forever.
  EXPECT_EQ(tree.get->Children().size(), 0u);
}

// The words are resolved from the root although `Execute` is called on `get`. Otherwise `list`
// would be taken as the argument of `get`.
TEST(Execute, FromAnyCommandRunsTheRoot) {
  TestTree tree;
  std::ostringstream out;
  tree.root->SetOut(&out);
  ASSERT_TRUE(tree.get->Execute({"list"}));
  EXPECT_EQ(tree.calls.back(), "run app list [] verbose=0");
}

// Without children the legacy rule accepts any words, so `a` is an argument and not an unknown
// command.
TEST(Execute, RootWithoutChildrenTakesArguments) {
  Command root("tool", "A tool");
  std::vector<std::string> seen;
  root.run = [&](Command&, const std::vector<std::string>& args) -> Result<void> {
    seen = args;
    return {};
  };
  ASSERT_TRUE(root.Execute({"a", "b"}));
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(root.Children().size(), 0u);  // no help or completion command for a lone root
}

TEST(ArgumentRules, Texts) {
  Command command("cmd");
  const std::vector<std::string> none, two = {"a", "b"};
  EXPECT_TRUE(NoArgs(command, none));
  EXPECT_EQ(NoArgs(command, two).error().text(), R"(unknown command "a" for "cmd")");
  EXPECT_TRUE(ExactArgs(2)(command, two));
  EXPECT_EQ(ExactArgs(1)(command, two).error().text(), "accepts 1 arg(s), received 2");
  EXPECT_EQ(MinimumNArgs(3)(command, two).error().text(),
            "requires at least 3 arg(s), only received 2");
  EXPECT_TRUE(MaximumNArgs(2)(command, two));
  EXPECT_EQ(MaximumNArgs(1)(command, two).error().text(), "accepts at most 1 arg(s), received 2");
  EXPECT_TRUE(ArbitraryArgs(command, two));
}

TEST(Find, DescendsByNameOrAliasSkippingFlags) {
  TestTree tree;
  auto found = tree.root->Find({"--verbose", "2", "policy", "show", "-o", "json", "p1"});
  ASSERT_TRUE(found);
  EXPECT_EQ(found->command, tree.get.get());
  EXPECT_EQ(found->args, (std::vector<std::string>{"--verbose", "2", "-o", "json", "p1"}));

  // The first `get` is the one removed, although it stands where the value of -o would. That
  // leaves -o directly before `--verbose=1`, and the second `get` remains as an argument.
  found = tree.root->Find({"policy", "-o", "get", "--verbose=1", "get"});
  ASSERT_TRUE(found);
  EXPECT_EQ(found->command, tree.get.get());
  EXPECT_EQ(found->args, (std::vector<std::string>{"-o", "--verbose=1", "get"}));

  // `nosuch` ends the descent, so the `get` behind it is not looked up. Below the root this is no
  // error: both words become arguments of `policy`.
  found = tree.root->Find({"policy", "nosuch", "get"});
  ASSERT_TRUE(found);
  EXPECT_EQ(found->command, tree.policy.get());
  EXPECT_EQ(found->args, (std::vector<std::string>{"nosuch", "get"}));

  EXPECT_EQ(tree.root->Find({})->command, tree.root.get());
  EXPECT_FALSE(tree.root->Find({"nosuch"}));
  // A rule on the root replaces the legacy check.
  tree.root->args = ArbitraryArgs;
  EXPECT_EQ(tree.root->Find({"nosuch"})->command, tree.root.get());
}

TEST(Tree, NamesPathsAndOrder) {
  TestTree tree;
  EXPECT_EQ(tree.get->Name(), "get");
  EXPECT_EQ(tree.get->CommandPath(), "app policy get");
  EXPECT_EQ(&tree.get->Root(), tree.root.get());
  EXPECT_EQ(tree.get->Parent()->Shared(), tree.policy);
  // A command outside a shared pointer has no owner to hand out, so `Shared()` gives null.
  EXPECT_EQ(Command("loose").Shared(), nullptr);
  std::vector<std::string> names;
  for (const auto& child : tree.policy->Children()) names.push_back(child->Name());
  EXPECT_EQ(names, (std::vector<std::string>{"create", "delete", "get"}));

  // The annotation changes the display name and the paths built from it, but not `Name()`, which
  // still comes from the use text.
  tree.root->annotations[std::string(kCommandDisplayNameAnnotation)] = "qel app";
  EXPECT_EQ(tree.root->Name(), "app");
  EXPECT_EQ(tree.root->DisplayName(), "qel app");
  EXPECT_EQ(tree.get->CommandPath(), "qel app policy get");
  EXPECT_EQ(tree.root->NameAndAliases(), "qel app");
  EXPECT_EQ(tree.get->NameAndAliases(), "get, show");
}

TEST(Tree, UseLines) {
  TestTree tree;
  EXPECT_EQ(tree.get->UseLine(), "app policy get NAME [flags]");
  EXPECT_EQ(tree.policy->UseLine(), "app policy [flags]");  // inherited --verbose counts
  // A use text that already contains "[flags]" keeps it in place and gets no second one at the
  // end.
  tree.get->use = "get [flags] NAME";
  EXPECT_EQ(tree.get->UseLine(), "app policy get [flags] NAME");
  tree.root->use = "app [args]";
  tree.root->annotations[std::string(kCommandDisplayNameAnnotation)] = "qel app";
  EXPECT_EQ(tree.root->UseLine(), "qel app [args] [flags]");

  // The help flag is added during a run, so a command that has not run and defines no flags has
  // nothing to announce.
  Command bare("bare");
  EXPECT_EQ(bare.UseLine(), "bare");
}

TEST(Tree, PaddingAndAvailability) {
  TestTree tree;
  // The longest sibling names, `create` and `delete`, have 6 characters, so the minimum of 11
  // applies. The path padding below exceeds its minimum: 3 + 1 + 6 + 1 + 6 = 17.
  EXPECT_EQ(tree.get->NamePadding(), 11);
  EXPECT_EQ(tree.get->CommandPathPadding(), 17);  // "app policy create"
  EXPECT_EQ(tree.root->NamePadding(), 11);
  auto long_name = tree.Leaf("a-very-long-name", "", NoArgs);
  long_name->hidden = true;  // hidden children count
  tree.policy->AddCommand(long_name);
  EXPECT_EQ(tree.get->NamePadding(), 16);

  // With neither a handler nor children, this command only carries text, which makes it a help
  // topic and not an available command.
  auto topic = std::make_shared<Command>("concepts", "About concepts");
  tree.root->AddCommand(topic);
  EXPECT_TRUE(topic->IsAdditionalHelpTopicCommand());
  EXPECT_FALSE(topic->IsAvailableCommand());
  EXPECT_TRUE(tree.root->HasHelpSubCommands());
  EXPECT_FALSE(tree.policy->IsAdditionalHelpTopicCommand());
  EXPECT_TRUE(tree.policy->IsAvailableCommand());

  // `policy` has no handler of its own, so it is available only through its children and drops out
  // once they are hidden.
  for (const auto& child : tree.policy->Children()) child->hidden = true;
  EXPECT_FALSE(tree.policy->IsAvailableCommand());
  EXPECT_FALSE(tree.policy->HasAvailableSubCommands());
}

TEST(Tree, HelpCommandIsNotAvailable) {
  TestTree tree;
  // The default commands are created by a run, so `HelpCommand()` would have nothing to return
  // before one.
  ASSERT_TRUE(tree.Run({"list"}).result);
  Command* help = tree.root->HelpCommand();
  ASSERT_NE(help, nullptr);
  EXPECT_EQ(help->use, "help [command]");
  EXPECT_EQ(help->short_help, "Help about any command");
  EXPECT_FALSE(help->IsAvailableCommand());
  ASSERT_TRUE(tree.Run({"list"}).result);  // a second run adds nothing twice
  int helps = 0, completions = 0;
  for (const auto& child : tree.root->Children()) {
    helps += child->Name() == "help";
    completions += child->Name() == "completion";
  }
  EXPECT_EQ(helps, 1);
  EXPECT_EQ(completions, 1);
}

TEST(Flags, LocalInheritedAndMerged) {
  TestTree tree;
  bool trace = false;
  tree.policy->PersistentFlags().BoolVar(&trace, "trace", false, "trace");
  auto names = [](const FlagSet& set) {
    std::vector<std::string> out;
    for (const auto& flag : set.Sorted()) out.push_back(flag->name);
    return out;
  };
  EXPECT_EQ(names(tree.get->LocalFlags()), std::vector<std::string>{"output"});
  EXPECT_EQ(names(tree.get->InheritedFlags()), (std::vector<std::string>{"trace", "verbose"}));
  EXPECT_EQ(names(tree.policy->LocalFlags()), std::vector<std::string>{"trace"});
  EXPECT_EQ(names(tree.policy->LocalNonPersistentFlags()), std::vector<std::string>{});
  EXPECT_FALSE(tree.get->Flags().Lookup("verbose"));  // merged only when the command runs

  // After the merge, `Flags()` also holds the ancestors' flags. The local views must still leave
  // `trace` and `verbose` out, or inherited flags would be shown as the command's own.
  tree.get->MergePersistentFlags();
  tree.get->InitDefaultHelpFlag();
  EXPECT_EQ(names(tree.get->Flags()),
            (std::vector<std::string>{"help", "output", "trace", "verbose"}));
  EXPECT_EQ(names(tree.get->LocalFlags()), (std::vector<std::string>{"help", "output"}));
  EXPECT_EQ(names(tree.get->LocalNonPersistentFlags()),
            (std::vector<std::string>{"help", "output"}));
  EXPECT_EQ(tree.get->Flags().Lookup("help")->usage, "help for get");

  // A local flag shadows an inherited one of the same name.
  std::int32_t own = 0;
  // The nearer definition wins in parsing too: 4 lands in `own`, and the root's variable keeps its
  // 0.
  tree.list->Flags().Int32Var(&own, "verbose", 0, "own");
  EXPECT_EQ(names(tree.list->InheritedFlags()), std::vector<std::string>{});
  ASSERT_TRUE(tree.Run({"list", "--verbose", "4"}).result);
  EXPECT_EQ(own, 4);
  EXPECT_EQ(tree.verbose, 0);
}

// The user's -h stays in charge, so `list -h` sets `host` and prints no help. The help flag is
// then added without a short form, and its usage line keeps blanks where "-h, " would stand.
TEST(Flags, HelpFlagGivesWayToATakenShorthand) {
  TestTree tree;
  bool host = false;
  tree.list->Flags().BoolVarP(&host, "host", "h", false, "the host");
  ASSERT_TRUE(tree.Run({"list", "-h"}).result);
  EXPECT_TRUE(host);
  EXPECT_EQ(tree.list->Flags().Lookup("help")->shorthand, "");
  auto run = tree.Run({"list", "--help"});
  EXPECT_NE(run.out.find("      --help            help for list\n"), std::string::npos) << run.out;
}

TEST(Streams, InheritedFromTheParent) {
  TestTree tree;
  std::ostringstream out, err;
  tree.policy->SetOut(&out);
  tree.policy->SetErr(&err);
  EXPECT_EQ(&tree.get->OutOrStdout(), &out);
  tree.get->Print("a");
  tree.get->Print("b\n");
  EXPECT_EQ(err.str(), "ab\n");
  EXPECT_EQ(&tree.list->OutOrStdout(), &std::cout);
  EXPECT_EQ(&tree.list->ErrOrStderr(), &std::cerr);
}

// The command mapping's clone: copies replace the children of a fresh copy while the source
// keeps its children, in order, each with its parent reference.
void CloneChildCommands(Command& command) {
  // `command` is a shallow copy whose list still holds the source's child objects. `Children()`
  // returns a separate sorted list, so the loop is not disturbed by the removals and additions
  // inside it, and it keeps each child alive meanwhile.
  for (const auto& child : command.Children()) {
    auto copy = child->ShallowCopy();
    CloneChildCommands(*copy);
    // The child's parent is the source command, not the copy. It must be read here, because the
    // removal that follows clears the reference.
    Command* parent = child->Parent();
    command.RemoveCommand(child);
    command.AddCommand(copy);
    // The source still lists the child, so it is taken out and appended again: this restores the
    // parent reference without a double entry. As the loop goes by name, the source ends up
    // attached in name order.
    parent->RemoveCommand(child);
    parent->AddCommand(child);
    // The copied field still points at the source's help command, so the copy needs its own set
    // explicitly.
    if (child->use == "help [command]") command.SetHelpCommand(copy);
  }
}

TEST(Copies, ShareFlagsAndHandlersButNotTheTree) {
  TestTree tree;
  // Adds the help command, and merges --verbose into the flags `get` shares with its copy.
  ASSERT_TRUE(tree.Run({"policy", "get", "p0"}).result);

  auto copy = tree.root->ShallowCopy();
  EXPECT_EQ(copy->Parent(), nullptr);
  CloneChildCommands(*copy);

  auto host = std::make_shared<Command>("qel", "The host");
  host->AddCommand(copy);
  copy->use = "renamed";
  copy->hidden = true;
  // Renaming the copies would show in the original tree if any child object were still shared. The
  // common prefix keeps the sort order, so `x-policy` stays last.
  for (const auto& child : copy->Children()) child->use = "x-" + child->Name();

  // The original tree is untouched.
  EXPECT_EQ(tree.root->Name(), "app");
  EXPECT_FALSE(tree.root->hidden);
  EXPECT_EQ(tree.root->Parent(), nullptr);
  std::vector<std::string> names;
  for (const auto& child : tree.root->Children()) {
    names.push_back(child->Name());
    EXPECT_EQ(child->Parent(), tree.root.get());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"completion", "help", "list", "policy"}));
  EXPECT_EQ(tree.get->Parent(), tree.policy.get());
  EXPECT_EQ(tree.get->CommandPath(), "app policy get");

  // The copy lives in its own tree, with its own help command.
  Command* copied_policy = copy->Children().back().get();
  EXPECT_EQ(copied_policy->CommandPath(), "qel renamed x-policy");
  EXPECT_NE(copied_policy, tree.policy.get());
  EXPECT_EQ(copied_policy->Children().front()->Parent(), copied_policy);
  EXPECT_NE(copy->HelpCommand(), tree.root->HelpCommand());
  EXPECT_EQ(copy->HelpCommand()->Parent(), copy.get());

  // Flag sets and handlers are shared.
  std::string extra;
  // A flag defined through the copy appears on the original, because both hold the same flag set
  // and not two equal ones.
  copy->PersistentFlags().StringVar(&extra, "extra", "", "");
  EXPECT_NE(tree.root->PersistentFlags().Lookup("extra"), nullptr);
  Command* copied_get = copied_policy->Children().back().get();
  // The handler is called without a run, so no hook fires and nothing is parsed. The shared
  // handler logs to the original tree's list but prints the path of the command passed to it.
  ASSERT_TRUE(copied_get->run(*copied_get, {"p"}));
  EXPECT_EQ(tree.calls.back(), "run qel renamed x-policy get [p] verbose=0");

  // A detached command forgets its parent; detaching a stranger changes nothing.
  tree.policy->RemoveCommand(copied_get);
  EXPECT_EQ(copied_get->Parent(), copied_policy);
  tree.policy->RemoveCommand(tree.get);
  EXPECT_EQ(tree.get->Parent(), nullptr);
  EXPECT_EQ(tree.policy->Children().size(), 2u);
}

}  // namespace
}  // namespace platform::cli
