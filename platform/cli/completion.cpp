#include <fmt/format.h>

#include <algorithm>
#include <ostream>
#include <utility>

#include "platform/cli/completion_internal.h"
#include "platform/cli/completion_scripts.h"
#include "platform/text/text.h"

namespace platform::cli {
namespace {

// The framework's test for a flag word: a dash and a name, or two dashes and a name. (The framework
// also takes any word whose second byte is a dash, such as "my-policy"; that is not copied.)
bool IsFlagWord(std::string_view word) {
  return word.size() >= 2 && word[0] == '-' && (word[1] != '-' || word.size() >= 3);
}

// The last character of a word: a whole UTF-8 sequence, else the last byte.
std::string LastCharacter(std::string_view word) {
  if (word.empty()) return {};
  std::size_t start = word.size() - 1;
  auto continuation = [&](std::size_t at) {
    return (static_cast<unsigned char>(word[at]) & 0xC0) == 0x80;
  };
  while (start > 0 && word.size() - start < 4 && continuation(start)) --start;
  if (text::DecodeAt(word, start).length != word.size() - start) start = word.size() - 1;
  return std::string(word.substr(start));
}

// A list of words as the framework's messages print one: [a b].
std::string WordList(const std::vector<std::string>& words) {
  return fmt::format("[{}]", fmt::join(words, " "));
}

// Whose value the partial word is, and the command line to parse without that flag's word.
struct FlagTarget {
  Flag* flag = nullptr;
  std::vector<std::string> args;
  std::string partial;
  std::string unknown_flag;  // the message when the flag named is not the command's
};

// The flag whose value is being completed: "--output=j" or "-o=j" as the partial word, or
// "--output"/"-o" (or the last letter of "-yo") as the word before it. A switch named before the
// partial word takes no value from it.
FlagTarget FlagBeingCompleted(Command& command, std::vector<std::string> args,
                              std::string partial) {
  if (command.disable_flag_parsing) return {nullptr, std::move(args), std::move(partial), {}};
  std::string name;
  bool shorthand = false;
  bool with_equals = false;
  const std::string original = partial;
  std::vector<std::string> trimmed = args;
  if (!partial.empty() && partial[0] == '-') {
    const std::size_t equals = partial.find('=');
    if (equals == std::string::npos) return {nullptr, std::move(args), std::move(partial), {}};
    const std::string_view head = std::string_view(partial).substr(0, equals);
    if (head.starts_with("--")) {
      name = head.substr(2);
    } else {
      name = LastCharacter(head);
      shorthand = true;
    }
    partial.erase(0, equals + 1);
    with_equals = true;
  }
  if (name.empty() && !args.empty()) {
    const std::string& previous = args.back();
    if (IsFlagWord(previous) && previous.find('=') == std::string::npos) {
      if (previous.starts_with("--")) {
        name = previous.substr(2);
      } else {
        name = LastCharacter(previous);
        shorthand = true;
      }
      // Left out, or the incomplete value would fail the parse.
      trimmed.pop_back();
    }
  }
  if (name.empty()) return {nullptr, std::move(trimmed), std::move(partial), {}};

  // As the framework does, a one-letter name is a short form even after "--".
  const FlagSet& flags = command.Flags();
  Flag* flag = shorthand || name.size() == 1 ? flags.ShorthandLookup(name) : flags.Lookup(name);
  if (!flag) {
    return {nullptr, std::move(args), original,
            fmt::format("Subcommand '{}' does not support flag '{}'", command.Name(), name)};
  }
  if (!with_equals && !flag->no_opt_default.empty())
    return {nullptr, std::move(args), std::move(partial), {}};
  return {flag, std::move(trimmed), std::move(partial), {}};
}

// "--name\tusage" and "-n\tusage", those that start with the partial word.
void AppendFlagNames(std::vector<std::string>& candidates, const Flag& flag,
                     std::string_view partial) {
  if (flag.hidden) return;
  const std::string long_form = "--" + flag.name;
  if (long_form.starts_with(partial)) candidates.push_back(long_form + "\t" + flag.usage);
  const std::string short_form = "-" + flag.shorthand;
  if (!flag.shorthand.empty() && short_form.starts_with(partial))
    candidates.push_back(short_form + "\t" + flag.usage);
}

// Inherited flags first, then the command's own, each sorted by name: the framework's order.
std::vector<std::shared_ptr<Flag>> FlagsInCompletionOrder(const Command& command) {
  auto flags = command.InheritedFlags().Sorted();
  for (auto& flag : command.LocalFlags().Sorted()) flags.push_back(std::move(flag));
  return flags;
}

// Required flags not given yet: offered before any other flag.
std::vector<std::string> RequiredFlagNames(const Command& command, std::string_view partial) {
  std::vector<std::string> candidates;
  for (const auto& flag : FlagsInCompletionOrder(command))
    if (flag->required && !flag->changed) AppendFlagNames(candidates, *flag, partial);
  return candidates;
}

}  // namespace

CompletionFunc FixedCompletions(std::vector<std::string> candidates, unsigned directive) {
  return [candidates = std::move(candidates), directive](Command&, const std::vector<std::string>&,
                                                         std::string_view partial) {
    Completions result{{}, directive};
    for (const auto& candidate : candidates)
      if (std::string_view(candidate).starts_with(partial)) result.candidates.push_back(candidate);
    return result;
  };
}

std::string DirectiveText(unsigned directive) {
  static constexpr std::pair<unsigned, std::string_view> kNames[] = {
      {kDirectiveError, "ShellCompDirectiveError"},
      {kDirectiveNoSpace, "ShellCompDirectiveNoSpace"},
      {kDirectiveNoFileComp, "ShellCompDirectiveNoFileComp"},
      {kDirectiveFilterFileExt, "ShellCompDirectiveFilterFileExt"},
      {kDirectiveFilterDirs, "ShellCompDirectiveFilterDirs"},
      {kDirectiveKeepOrder, "ShellCompDirectiveKeepOrder"},
  };
  std::string out;
  for (const auto& [bit, name] : kNames) {
    if ((directive & bit) == 0) continue;
    if (!out.empty()) out += ", ";
    out += name;
  }
  return out.empty() ? "ShellCompDirectiveDefault" : out;
}

bool IsCompletionRequest(std::string_view word) {
  return word == kCompleteCommand || word == kCompleteNoDescCommand;
}

CompletionAnswer ComputeCompletions(Command& root, const std::vector<std::string>& words,
                                    std::string partial) {
  auto found = root.Find(words);
  if (!found) return {{}, "Unable to find a command for arguments: " + WordList(words)};
  Command& command = *found->command;
  command.InitDefaultHelpFlag();
  command.MergePersistentFlags();
  FlagTarget target = FlagBeingCompleted(command, found->args, std::move(partial));
  const std::string& typed = target.partial;

  // The words typed so far are parsed as the command would parse them. A "--" among them ends
  // the flags: one more at the end then counts as an argument, and no flag is completed.
  std::vector<std::string> args = target.args;
  bool flag_completion = true;
  if (!command.disable_flag_parsing) {
    std::vector<std::string> ended = target.args;
    ended.push_back("--");
    const auto with_end = command.Flags().Parse(ended);
    auto parsed = command.Flags().Parse(target.args);
    if (!parsed) {
      return {{},
              fmt::format("Error while parsing flags from args {}: {}", WordList(target.args),
                          parsed.error().text())};
    }
    flag_completion = !(with_end && with_end->size() > parsed->size());
    args = std::move(*parsed);
  }
  if (!target.unknown_flag.empty() && flag_completion) return {{}, target.unknown_flag};
  if (const Flag* help = command.Flags().Lookup("help"); help && help->changed)
    return {{{}, kDirectiveNoFileComp}, {}};

  Flag* flag = flag_completion ? target.flag : nullptr;
  Completions result;
  if (!target.flag && flag_completion && typed.starts_with('-') &&
      typed.find('=') == std::string::npos) {
    result.candidates = RequiredFlagNames(command, typed);
    if (result.candidates.empty()) {
      for (const auto& candidate : FlagsInCompletionOrder(command))
        if (!candidate->changed) AppendFlagNames(result.candidates, *candidate, typed);
    }
    result.directive = kDirectiveNoFileComp;
    if (result.candidates.size() == 1 && result.candidates.front().ends_with('='))
      result.directive = kDirectiveNoSpace;
    if (!command.disable_flag_parsing) return {std::move(result), {}};
  } else if (!target.flag) {
    const auto own = command.LocalNonPersistentFlags().All();
    const bool own_flag_given =
        std::any_of(own.begin(), own.end(), [](const auto& given) { return given->changed; });
    if (args.empty() && !own_flag_given) {
      for (const auto& child : command.Children()) {
        if (!child->IsAvailableCommand() && child.get() != command.HelpCommand()) continue;
        if (child->Name().starts_with(typed))
          result.candidates.push_back(child->Name() + "\t" + child->short_help);
        result.directive = kDirectiveNoFileComp;
      }
    }
    for (auto& required : RequiredFlagNames(command, typed))
      result.candidates.push_back(std::move(required));
    // Static candidates are for the first argument and end the search, even when none fits.
    if (!command.valid_args.empty()) {
      if (args.empty()) {
        for (const auto& valid : command.valid_args)
          if (valid.starts_with(typed)) result.candidates.push_back(valid);
        result.directive = kDirectiveNoFileComp;
      }
      return {std::move(result), {}};
    }
  }

  const CompletionFunc& candidates = flag ? flag->completion : command.valid_args_function;
  if (candidates) {
    Completions more = candidates(command, args, typed);
    for (auto& candidate : more.candidates) result.candidates.push_back(std::move(candidate));
    result.directive = more.directive;
  }
  return {std::move(result), {}};
}

std::shared_ptr<Command> NewCompletionRequestCommand(std::string_view called_as) {
  auto request =
      std::make_shared<Command>(std::string(kCompleteCommand) + " [command-line]",
                                "Request shell completion choices for the specified command-line");
  request->long_help = fmt::format(
      "{} is a special command that is used by the shell completion logic\n"
      "to request completion choices for the specified command-line.",
      kCompleteCommand);
  request->aliases = {std::string(kCompleteNoDescCommand)};
  request->hidden = true;
  request->disable_flags_in_use_line = true;
  request->disable_flag_parsing = true;
  request->args = MinimumNArgs(1);
  const bool descriptions = called_as == kCompleteCommand;
  request->run = [descriptions](Command& self,
                                const std::vector<std::string>& args) -> Result<void> {
    Command& root = self.Root();
    std::ostream& out = self.OutOrStdout();
    std::ostream& err = self.ErrOrStderr();
    // A root whose only child is this command takes arguments again while completing.
    if (root.Children().size() == 1) root.RemoveCommand(&self);
    std::vector<std::string> words(args.begin(), args.end() - 1);
    CompletionAnswer answer = ComputeCompletions(root, words, args.back());
    if (!answer.error.empty()) err << "[Debug] [Error] " << answer.error << '\n';
    const bool with_descriptions = descriptions && !root.completion_options.disable_descriptions;
    for (const std::string& candidate : answer.completions.candidates) {
      std::string_view line = candidate;
      if (!with_descriptions) line = line.substr(0, line.find('\t'));
      // One line per candidate: a description keeps its first line only.
      line = text::TrimSpace(line.substr(0, line.find('\n')));
      out << line << '\n';
    }
    out << ':' << answer.completions.directive << '\n';
    err << "Completion ended with directive: " << DirectiveText(answer.completions.directive)
        << '\n';
    return {};
  };
  return request;
}

Completions HelpTopicCompletions(Command& help, const std::vector<std::string>& args,
                                 std::string_view partial) {
  auto found = help.Root().Find(args);
  Completions result{{}, kDirectiveNoFileComp};
  if (!found) return result;
  Command& topic = *found->command;
  for (const auto& child : topic.Children()) {
    if (!child->IsAvailableCommand() && child.get() != topic.HelpCommand()) continue;
    if (child->Name().starts_with(partial))
      result.candidates.push_back(child->Name() + "\t" + child->short_help);
  }
  return result;
}

std::shared_ptr<Command> NewCompletionCommand(Command& root) {
  const std::string program = root.Name();
  auto completion = std::make_shared<Command>(
      "completion", "Generate the autocompletion script for the specified shell");
  completion->long_help = fmt::format(
      "Print a script that lets the shell complete the commands, flags and arguments of {}.\n"
      "The help of each shell's command tells how to load it.\n",
      program);
  completion->args = NoArgs;
  completion->valid_args_function = FixedCompletions({});
  completion->hidden = root.completion_options.hidden_default_cmd;

  struct Shell {
    std::string_view name;
    std::string_view loading;
  };
  const Shell shells[] = {
      {"bash",
       "Load it in the current shell:\n\n\tsource <({0} completion bash)\n\n"
       "Load it in every new shell by saving it, for example:\n\n"
       "\t{0} completion bash > ~/.local/share/bash-completion/completions/{0}\n"},
      {"zsh",
       "Completion must be initialised in zsh (autoload -U compinit; compinit).\n\n"
       "Load it in the current shell:\n\n\tsource <({0} completion zsh)\n\n"
       "Load it in every new shell by saving it as _{0} in a directory of $fpath.\n"},
      {"fish",
       "Load it in the current shell:\n\n\t{0} completion fish | source\n\n"
       "Load it in every new shell by saving it:\n\n"
       "\t{0} completion fish > ~/.config/fish/completions/{0}.fish\n"},
      {"powershell",
       "Load it in the current shell:\n\n"
       "\t{0} completion powershell | Out-String | Invoke-Expression\n\n"
       "Load it in every new shell by adding that line to your PowerShell profile.\n"},
  };
  for (const Shell& shell : shells) {
    auto command = std::make_shared<Command>(
        std::string(shell.name),
        fmt::format("Generate the autocompletion script for {}", shell.name));
    command->long_help =
        fmt::format("Print the completion script of {} for {}.\n\n", program, shell.name) +
        fmt::format(fmt::runtime(shell.loading), program);
    command->args = NoArgs;
    command->valid_args_function = FixedCompletions({});
    // Every shell's command takes the switch, as the framework's do; bash's script never shows
    // descriptions anyway.
    command->Flags().BoolVar(nullptr, "no-descriptions", false, "disable completion descriptions");
    command->run = [name = std::string(shell.name)](
                       Command& self, const std::vector<std::string>&) -> Result<void> {
      const Flag* no_descriptions = self.Flags().Lookup("no-descriptions");
      const bool descriptions = !(no_descriptions && no_descriptions->value->String() == "true");
      self.OutOrStdout() << CompletionScript(name, self.Root().Name(), descriptions);
      return {};
    };
    completion->AddCommand(std::move(command));
  }
  return completion;
}

}  // namespace platform::cli
