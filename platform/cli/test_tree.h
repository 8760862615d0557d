// A small command tree shared by the framework's tests:
//
//   app                      persistent --verbose int32, pre-run hook
//   ├── list                 --output/-o (default "table"), no arguments
//   └── policy               group, no handler
//       ├── create           --file/-f required, no arguments
//       ├── delete NAME      --yes/-y, exactly one argument
//       └── get NAME         --output/-o (default "yaml"), exactly one argument, alias "show"
//
// Leaves silence usage, like the plugin's. Handlers and the hook record what ran in `calls`.
#pragma once

#include <fmt/format.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/cli/command.h"

namespace platform::cli::testing {

struct RunResult {
  Result<void> result;
  std::string out;
  std::string err;
};

class TestTree {
 public:
  TestTree() {
    root = std::make_shared<Command>("app", "App for tests");
    root->PersistentFlags().Int32Var(&verbose, "verbose", 0, "Sets the log level");
    root->persistent_pre_run = Recorder("hook");

    list = Leaf("list", "List things", NoArgs);
    list->Flags().StringVarP(&output, "output", "o", "table", "output format");

    policy = std::make_shared<Command>("policy", "Manage policies");
    create = Leaf("create", "Create a policy", NoArgs);
    create->Flags().StringVarP(&file, "file", "f", "", "YAML file");
    MustSucceed(create->MarkFlagRequired("file"), "marking --file required");
    get = Leaf("get NAME", "Get a policy", ExactArgs(1));
    get->aliases = {"show"};
    get->Flags().StringVarP(&output, "output", "o", "yaml", "output format");
    remove = Leaf("delete NAME", "Delete a policy", ExactArgs(1));
    remove->Flags().BoolVarP(&yes, "yes", "y", false, "Confirm deletion without prompt");

    policy->AddCommand(create);
    policy->AddCommand(get);
    policy->AddCommand(remove);
    root->AddCommand(list);
    root->AddCommand(policy);
  }

  RunResult Run(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    root->SetOut(&out);
    root->SetErr(&err);
    RunResult run{root->Execute(args), {}, {}};
    run.out = out.str();
    run.err = err.str();
    return run;
  }

  // Records "<what> <command path> [args] verbose=<n>".
  CommandFunc Recorder(std::string what) {
    return [this, what](Command& command, const std::vector<std::string>& args) -> Result<void> {
      auto level = command.Flags().GetInt32("verbose");
      if (!level) return Fail(level.error());
      calls.push_back(fmt::format("{} {} [{}] verbose={}", what, command.CommandPath(),
                                  fmt::join(args, ","), *level));
      return {};
    };
  }

  std::shared_ptr<Command> Leaf(std::string use, std::string short_help, PositionalArgs rule) {
    auto command = std::make_shared<Command>(std::move(use), std::move(short_help));
    command->args = std::move(rule);
    command->run = Recorder("run");
    command->silence_usage = true;
    return command;
  }

  std::shared_ptr<Command> root, list, policy, create, get, remove;
  std::string file, output;
  bool yes = false;
  std::int32_t verbose = 0;
  std::vector<std::string> calls;
};

}  // namespace platform::cli::testing
