#include "platform/cli/completion.h"

#include <gtest/gtest.h>

#include "platform/cli/command.h"
#include "platform/cli/test_tree.h"

namespace platform::cli {
namespace {

using testing::TestTree;

struct CompletionTree : TestTree {
  CompletionTree() {
    auto hidden = Leaf("internal", "Internal", NoArgs);
    hidden->hidden = true;
    root->AddCommand(hidden);
    (void)get->RegisterFlagCompletionFunc("output", FixedCompletions({"json", "yaml"}));
    get->valid_args_function = [](Command&, const std::vector<std::string>& args,
                                  std::string_view partial) {
      Completions result{{}, kDirectiveNoFileComp | kDirectiveKeepOrder};
      if (args.empty()) result.candidates = {"p2\tsecond", "p1\tfirst", std::string(partial) + "x"};
      return result;
    };
  }
};

TEST(Complete, CandidatesAndDirective) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"__complete", ""},
       "completion\tGenerate the autocompletion script for the specified shell\n"
       "help\tHelp about any command\n"
       "list\tList things\n"
       "policy\tManage policies\n"
       ":4\n"},
      {{"__completeNoDesc", "p"}, "policy\n:4\n"},
      {{"__complete", "policy", "g"}, "get\tGet a policy\n:4\n"},
      {{"__complete", "policy", "get", "-"},
       "--help\thelp for get\n-h\thelp for get\n--output\toutput format\n-o\toutput format\n"
       "--verbose\tSets the log level\n:4\n"},
      {{"__complete", "policy", "get", "-o", "json", "--"},
       "--help\thelp for get\n--verbose\tSets the log level\n:4\n"},
      {{"__complete", "policy", "get", "--output", ""}, "json\nyaml\n:4\n"},
      {{"__complete", "policy", "get", "-o", "y"}, "yaml\n:4\n"},
      {{"__complete", "policy", "get", "--output=j"}, "json\n:4\n"},
      {{"__complete", "policy", "get", ""}, "p2\tsecond\np1\tfirst\nx\n:36\n"},
      {{"__complete", "policy", "get", "p1", ""}, ":36\n"},
      {{"__complete", "policy", "create", "--file", ""}, ":0\n"},
      {{"__complete", "help", "po"}, "policy\tManage policies\n:4\n"},
      {{"__complete", "completion", ""},
       "bash\tGenerate the autocompletion script for bash\n"
       "fish\tGenerate the autocompletion script for fish\n"
       "powershell\tGenerate the autocompletion script for powershell\n"
       "zsh\tGenerate the autocompletion script for zsh\n:4\n"},
      {{"__complete", "nosuch", ""}, ":1\n"},
      {{"__complete"},
       "completion\tGenerate the autocompletion script for the specified shell\n"
       "help\tHelp about any command\nlist\tList things\npolicy\tManage policies\n:4\n"},
  };
  for (const Case& c : cases) {
    CompletionTree tree;
    auto run = tree.Run(c.args);
    ASSERT_TRUE(run.result) << run.err;
    EXPECT_EQ(run.out, c.out) << c.args.back();
    EXPECT_TRUE(run.err.ends_with("Completion ended with directive: " +
                                  DirectiveText(std::stoul(c.out.substr(c.out.rfind(':') + 1))) +
                                  "\n"))
        << run.err;
    EXPECT_TRUE(tree.calls.empty());
    for (const auto& child : tree.root->Children()) EXPECT_NE(child->Name(), "__complete");
  }
}

TEST(Complete, DirectiveTexts) {
  EXPECT_EQ(DirectiveText(0), "ShellCompDirectiveDefault");
  EXPECT_EQ(DirectiveText(kDirectiveNoSpace | kDirectiveNoFileComp),
            "ShellCompDirectiveNoSpace, ShellCompDirectiveNoFileComp");
  EXPECT_EQ(DirectiveText(1 | 8 | 16 | 32),
            "ShellCompDirectiveError, ShellCompDirectiveFilterFileExt, "
            "ShellCompDirectiveFilterDirs, ShellCompDirectiveKeepOrder");
}

TEST(Complete, ScriptsCallBackTheRequestCommand) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> contains;
  } cases[] = {
      {{"completion", "bash"},
       {"__app_complete()", "__completeNoDesc \"${args[@]}\"", "complete -F __app_complete app"}},
      {{"completion", "zsh"}, {"#compdef app", "__complete \"${args[@]}\""}},
      {{"completion", "zsh", "--no-descriptions"}, {"__completeNoDesc \"${args[@]}\""}},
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
    EXPECT_EQ(run.out.find("{{"), std::string::npos);
  }
  // An unknown shell leaves the group showing its help.
  CompletionTree tree;
  auto run = tree.Run({"completion", "tcsh"});
  ASSERT_TRUE(run.result);
  EXPECT_TRUE(run.out.starts_with("Print a script that lets the shell complete")) << run.out;
}

TEST(Complete, CompletionCommandCanBeDisabled) {
  CompletionTree tree;
  tree.root->completion_options.disable_default_cmd = true;
  EXPECT_FALSE(tree.Run({"completion", "bash"}).result);
}

}  // namespace
}  // namespace platform::cli
