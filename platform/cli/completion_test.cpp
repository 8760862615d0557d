/*
 * Tests the shell completion machinery by running whole command lines through a small command tree
 * and comparing exactly what reaches the output and error streams. A request names the words typed
 * so far plus the partial word, and the answer is one candidate a line followed by a line with the
 * numeric directive. The fixture extends the shared test tree with a hidden command and candidate
 * functions, so that static, dynamic and flag completion can be told apart in the output. Further
 * tests cover where the request word counts as a command, the directive names, and the scripts
 * that call the request back.
 */
#include "platform/cli/completion.h"

#include <gtest/gtest.h>

#include "platform/cli/command.h"
#include "platform/cli/test_tree.h"

namespace platform::cli {
namespace {

using testing::TestTree;

// Adds to the base tree what completion needs: a hidden command that must never be offered, fixed
// values for the output flag of `get`, and a function for its arguments.
struct CompletionTree : TestTree {
  CompletionTree() {
    // By name this would sort between "help" and "list", so a failure to filter hidden commands
    // shows up in the expected root listing.
    auto hidden = Leaf("internal", "Internal", NoArgs);
    hidden->hidden = true;
    root->AddCommand(hidden);
    (void)get->RegisterFlagCompletionFunc("output", FixedCompletions({"json", "yaml"}));
    // The function does no filtering of its own, and ComputeCompletions appends what it returns
    // unchanged. That is why "p2" and "p1" appear even when the partial word is "-".
    get->valid_args_function = [](Command&, const std::vector<std::string>& args,
                                  std::string_view partial) {
      // 4 | 32 gives the ":36" line in the expected output.
      Completions result{{}, kDirectiveNoFileComp | kDirectiveKeepOrder};
      // Given out of alphabetical order to show that nothing sorts them. The last candidate echoes
      // the partial word the function received: "-" after "--" yields "-x", and an empty word
      // yields "x". With an argument already typed, only the directive remains.
      if (args.empty()) result.candidates = {"p2\tsecond", "p1\tfirst", std::string(partial) + "x"};
      return result;
    };
  }
};

// Two different errors can arise from an unknown flag. In "--nosuch=x" the flag is in the partial
// word, which is not parsed, so the lookup's own message is reported. In `delete -yo ""` the word
// comes earlier: the lookup of "o" fails, the word stays among those parsed, and the parse error
// is returned first. For `get`, "o" is known, so "-yo" is dropped before parsing and the values of
// the output flag are offered.
TEST(Complete, CandidatesAndDirective) {
  const std::string no_file = "Completion ended with directive: ShellCompDirectiveNoFileComp\n";
  // Directive 0 has two sources here: a completion that found no function to ask, as for the value
  // of `--file`, and a failed one, whose answer carries default completions. Error cases therefore
  // put their debug line in front of this one.
  const std::string plain = "Completion ended with directive: ShellCompDirectiveDefault\n";
  const std::string ordered =
      "Completion ended with directive: ShellCompDirectiveNoFileComp, "
      "ShellCompDirectiveKeepOrder\n";
  const std::string root_commands =
      "completion\tGenerate the autocompletion script for the specified shell\n"
      "help\tHelp about any command\nlist\tList things\npolicy\tManage policies\n:4\n";
  // Shared by the cases that place "--verbose 2" before and after the request word, since both
  // must give the same answer.
  const std::string policy_commands =
      "create\tCreate a policy\ndelete\tDelete a policy\nget\tGet a policy\n:4\n";
  // The last element of `args` is the partial word; an empty string there means the cursor stands
  // at the start of a new word.
  struct Case {
    std::vector<std::string> args;
    std::string out;
    std::string err;
  } cases[] = {
      {{"__complete", ""}, root_commands, no_file},
      {{"__completeNoDesc", "p"}, "policy\n:4\n", no_file},
      {{"__complete", "policy", "g"}, "get\tGet a policy\n:4\n", no_file},
      // Inherited flags come first, then the command's own, each sorted by name.
      {{"__complete", "policy", "get", "-"},
       "--verbose\tSets the log level\n--help\thelp for get\n-h\thelp for get\n"
       "--output\toutput format\n-o\toutput format\n:4\n",
       no_file},
      {{"__complete", "policy", "get", "-o", "json", "--"},
       "--verbose\tSets the log level\n--help\thelp for get\n:4\n",
       no_file},
      {{"__complete", "policy", "get", "--output", ""}, "json\nyaml\n:4\n", no_file},
      {{"__complete", "policy", "get", "-o", "y"}, "yaml\n:4\n", no_file},
      {{"__complete", "policy", "get", "--output=j"}, "json\n:4\n", no_file},
      {{"__complete", "policy", "get", ""}, "p2\tsecond\np1\tfirst\nx\n:36\n", ordered},
      {{"__complete", "policy", "get", "p1", ""}, ":36\n", ordered},
      {{"__complete", "policy", "create", "--file", ""}, ":0\n", plain},
      {{"__complete", "help", "po"}, "policy\tManage policies\n:4\n", no_file},
      {{"__complete", "completion", ""},
       "bash\tGenerate the autocompletion script for bash\n"
       "fish\tGenerate the autocompletion script for fish\n"
       "powershell\tGenerate the autocompletion script for powershell\n"
       "zsh\tGenerate the autocompletion script for zsh\n:4\n",
       no_file},
      // A required flag not given yet: offered for an empty word, and alone for a bare dash.
      {{"__complete", "policy", "create", ""}, "--file\tYAML file\n-f\tYAML file\n:0\n", plain},
      {{"__complete", "policy", "create", "-"}, "--file\tYAML file\n-f\tYAML file\n:4\n", no_file},
      {{"__complete", "policy", "create", "-f", "x", "-"},
       "--verbose\tSets the log level\n--help\thelp for create\n-h\thelp for create\n:4\n",
       no_file},
      // Words already typed that do not parse stop completion.
      {{"__complete", "list", "--verbose=abc", ""},
       ":0\n",
       "[Debug] [Error] Error while parsing flags from args [--verbose=abc]: invalid argument "
       "\"abc\" for \"--verbose\" flag: strconv.ParseInt: parsing \"abc\": invalid syntax\n" +
           plain},
      {{"__complete", "policy", "get", "-x", ""},
       ":0\n",
       "[Debug] [Error] Error while parsing flags from args [-x]: unknown shorthand flag: 'x' in "
       "-x\n" +
           plain},
      {{"__complete", "policy", "delete", "-yo", ""},
       ":0\n",
       "[Debug] [Error] Error while parsing flags from args [-yo]: unknown shorthand flag: 'o' in "
       "-o\n" +
           plain},
      {{"__complete", "policy", "delete", "-y=", ""},
       ":0\n",
       "[Debug] [Error] Error while parsing flags from args [-y=]: unknown shorthand flag: '=' in "
       "-=\n" +
           plain},
      // Help asked for: nothing more.
      {{"__complete", "policy", "get", "-h", ""}, ":4\n", no_file},
      {{"__complete", "policy", "get", "--help", "-"}, ":4\n", no_file},
      // The value of a flag the command does not have.
      {{"__complete", "policy", "get", "--nosuch=x"},
       ":0\n",
       "[Debug] [Error] Subcommand 'get' does not support flag 'nosuch'\n" + plain},
      // A short form is named by its whole last character.
      {{"__complete", "policy", "get", "-é=x"},
       ":0\n",
       "[Debug] [Error] Subcommand 'get' does not support flag 'é'\n" + plain},
      // Words that name no command.
      {{"__complete", "nosuch", ""},
       ":0\n",
       "[Debug] [Error] Unable to find a command for arguments: [nosuch]\n" + plain},
      {{"__complete", "nosuch", "", ""},
       ":0\n",
       "[Debug] [Error] Unable to find a command for arguments: [nosuch ]\n" + plain},
      // The last letter of a group of short forms names the flag whose value is completed.
      {{"__complete", "policy", "get", "-yo", ""}, "json\nyaml\n:4\n", no_file},
      // After "--" every word is an argument.
      {{"__complete", "policy", "get", "--", "-"}, "p2\tsecond\np1\tfirst\n-x\n:36\n", ordered},
      {{"__complete", "policy", "get", "--", "-o", ""}, "p2\tsecond\np1\tfirst\nx\n:36\n", ordered},
      {{"__complete", "list", "-o=t"}, ":0\n", plain},
      {{"__complete", "policy", "delete", "--yes", ""}, ":0\n", plain},
      // Flags and empty words are no command words, before the request word too.
      {{"__complete", "--verbose", "2", "policy", ""}, policy_commands, no_file},
      {{"--verbose", "2", "__complete", "policy", ""}, policy_commands, no_file},
      {{"__complete", "", "policy", ""}, ":0\n", plain},
  };
  for (const Case& c : cases) {
    // A new tree for each case: parsing marks flags as changed, and a changed flag is no longer
    // offered, so one case would alter the next.
    CompletionTree tree;
    auto run = tree.Run(c.args);
    SCOPED_TRACE(::testing::PrintToString(c.args));
    // Holds for the error cases too, because the request handler returns success and reports a
    // failed completion only on the error stream.
    ASSERT_TRUE(run.result) << run.err;
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
    // The request runs as a command: the hook runs, no handler does.
    for (const auto& call : tree.calls)
      EXPECT_TRUE(call.starts_with("hook app __complete")) << call;
    // The handler detaches the request command only when it is the root's sole child, which is not
    // so here; it must still be gone once Run returns.
    for (const auto& child : tree.root->Children()) EXPECT_NE(child->Name(), "__complete");
  }
}

TEST(Complete, RequestIsACommandOnlyWhereTheFrameworkFindsIt) {
  // Without words: the request command's own argument-count error, and its usage.
  CompletionTree tree;
  // The handler takes the last argument as the partial word, so it relies on the minimum of one
  // argument being enforced before it runs.
  auto run = tree.Run({"__complete"});
  ASSERT_FALSE(run.result);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "Error: requires at least 1 arg(s), only received 0\n"
            "Usage:\n  app __complete [command-line]\n\n"
            "Aliases:\n  __complete, __completeNoDesc\n\n"
            "Flags:\n  -h, --help   help for __complete\n\n"
            "Global Flags:\n      --verbose int32   Sets the log level\n\n");

  // Below the root it is an unknown word: the group shows its help.
  run = tree.Run({"policy", "__complete", "get", ""});
  ASSERT_TRUE(run.result);
  EXPECT_EQ(run.out, tree.policy->HelpString());
  EXPECT_EQ(run.err, "");
  // As a flag's value it is no command word either.
  run = tree.Run({"--verbose", "__complete", "x"});
  // "__complete" is no valid int32, yet the error concerns "x": finding the command fails before
  // the flag's value is parsed.
  ASSERT_FALSE(run.result);
  EXPECT_EQ(run.err, "Error: unknown command \"x\" for \"app\"\nRun 'app --help' for usage.\n");
}

TEST(Complete, DirectiveTexts) {
  // No bit is set, so the fallback name is used.
  EXPECT_EQ(DirectiveText(0), "ShellCompDirectiveDefault");
  EXPECT_EQ(DirectiveText(kDirectiveNoSpace | kDirectiveNoFileComp),
            "ShellCompDirectiveNoSpace, ShellCompDirectiveNoFileComp");
  // Together with the case above this covers all six named bits; the names follow the table's
  // order, from the lowest bit up.
  EXPECT_EQ(DirectiveText(1 | 8 | 16 | 32),
            "ShellCompDirectiveError, ShellCompDirectiveFilterFileExt, "
            "ShellCompDirectiveFilterDirs, ShellCompDirectiveKeepOrder");
}

TEST(Complete, ScriptsCallBackTheRequestCommand) {
  // `contains` lists fragments the script must include, in any order; the full text is not
  // compared.
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> contains;
  } cases[] = {
      {{"completion", "bash"},
       {"__app_complete()", "__completeNoDesc \"${args[@]}\"", "complete -F __app_complete app"}},
      {{"completion", "zsh"}, {"#compdef app", "__complete \"${args[@]}\""}},
      {{"completion", "zsh", "--no-descriptions"}, {"__completeNoDesc \"${args[@]}\""}},
      {{"completion", "bash", "--no-descriptions"}, {"__completeNoDesc \"${args[@]}\""}},
      {{"completion", "fish"},
       {"complete -c app -f -a '(__app_candidates)'", "__complete $tokens"}},
      {{"completion", "powershell"}, {"-CommandName 'app'", "__complete @arguments"}},
  };
  for (const Case& c : cases) {
    CompletionTree tree;
    auto run = tree.Run(c.args);
    ASSERT_TRUE(run.result) << run.err;
    for (const auto& piece : c.contains)
      EXPECT_NE(run.out.find(piece), std::string::npos) << c.args[1] << ": " << piece;
    // "{{" is how fmt escapes a brace, so none may be left in the printed script.
    EXPECT_EQ(run.out.find("{{"), std::string::npos);
  }
  // An unknown shell leaves the group showing its help.
  CompletionTree tree;
  // `completion` has no handler of its own, so the stray word ends in help and success rather than
  // an error.
  auto run = tree.Run({"completion", "tcsh"});
  ASSERT_TRUE(run.result);
  EXPECT_TRUE(run.out.starts_with("Print a script that lets the shell complete")) << run.out;
}

TEST(Complete, CompletionCommandCanBeDisabled) {
  CompletionTree tree;
  // Set after the tree is built and still effective, because the option is read during Run.
  tree.root->completion_options.disable_default_cmd = true;
  EXPECT_FALSE(tree.Run({"completion", "bash"}).result);
}

}  // namespace
}  // namespace platform::cli
