// Commands of the command-line framework ("tiller"): a tree of commands with flags, argument
// rules, hooks and handlers; dispatch of a command line; help, usage and error output.
//
// Running (`Execute` on any command runs from the root):
//   1. a root with children gets the `help [command]` and `completion` commands; `__complete`
//      exists while the command line invokes it (its first command word at the root);
//   2. the command is found from the words of the command line, skipping flags, their values and
//      empty words;
//      at a root with children and no argument rule, a first word that names no child fails with
//      `unknown command "x" for "<root>"` (plus suggestions) and "Run '<root> --help' for usage.";
//   3. the found command's flags (its own and inherited) are parsed; `--help` prints help;
//   4. a command without handler prints its help;
//   5. the argument rule, then required flags, are checked;
//   6. the nearest persistent pre-run hook (the command's own, else the closest ancestor's) runs,
//      then the handler;
//   7. on an error: "Error: <text>\n" on the error stream unless errors are silenced, then the
//      usage text and an empty line unless usage is silenced (on the command or the root); the
//      error is returned.
// Help output goes to the command's output stream, errors and usage after errors to its error
// stream.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cli/completion.h"
#include "platform/cli/flags.h"
#include "platform/errors/errors.h"

namespace platform::cli {

// The framework's own name; it appears in the lint failure "<name> command linting failed".
inline constexpr std::string_view kFrameworkName = "tiller";
// Annotation on the root: the name shown in its place in command paths, use lines and messages.
inline constexpr std::string_view kCommandDisplayNameAnnotation = "command_display_name";

// Handler, pre-run hook and argument rule share one shape: the command that runs and its
// positional arguments.
using CommandFunc = std::function<Result<void>(Command&, const std::vector<std::string>&)>;
using PositionalArgs = CommandFunc;
// Renders a command's usage text.
using UsageFunc = std::function<std::string(Command&)>;

// Argument rules. None set on a command means the legacy rule: any arguments, except that at a
// root with children a first word naming no child is an unknown command.
Result<void> ArbitraryArgs(Command& command, const std::vector<std::string>& args);
// "unknown command %q for %q" with the first argument and the command path.
Result<void> NoArgs(Command& command, const std::vector<std::string>& args);
// "accepts %d arg(s), received %d".
PositionalArgs ExactArgs(int count);
// "requires at least %d arg(s), only received %d".
PositionalArgs MinimumNArgs(int count);
// "accepts at most %d arg(s), received %d".
PositionalArgs MaximumNArgs(int count);

// Settings of the default `completion` command; read on the root.
struct CompletionOptions {
  bool disable_default_cmd = false;   // no `completion` command at all
  bool hidden_default_cmd = false;    // `completion` exists but is hidden
  bool disable_descriptions = false;  // candidates without descriptions
};

// What `Find` yields: the deepest command the words name, and the command line without the
// words that named commands.
struct FoundCommand {
  Command* command = nullptr;
  std::vector<std::string> args;
};

class Command : public std::enable_shared_from_this<Command> {
 public:
  Command();
  explicit Command(std::string use, std::string short_help = {});
  // A field-by-field copy: flag sets, handlers and the usage function are shared, the children
  // list is copied (same child objects), and the parent reference is kept until the copy is
  // attached elsewhere. See ShallowCopy().
  Command(const Command&) = default;
  Command& operator=(const Command&) = delete;
  // Commands still pointing at this one as their parent lose that reference.
  ~Command();

  // --- Settings, read when the command is found, run, listed or documented. ---
  std::string use;  // "create NAME": the name is the text up to the first blank
  std::vector<std::string> aliases;
  std::string short_help;
  std::string long_help;
  std::string example;
  std::string deprecated;  // non-empty: not listed; running prints "Command %q is deprecated, %s"
  bool hidden = false;
  std::map<std::string, std::string> annotations;
  PositionalArgs args;  // argument rule; empty: the legacy rule
  CommandFunc run;      // handler; a command without one is not runnable
  CommandFunc persistent_pre_run;
  // Non-zero: the exit status asked for by every failure of this command that asks for none
  // itself, the framework's flag and argument errors included (Error::exit_status).
  int failure_status = 0;
  bool silence_usage = false;              // no usage text after an error (on the root: for all)
  bool silence_errors = false;             // no "Error: ..." line (on the root: for all)
  bool disable_auto_gen_tag = false;       // no tag line in Markdown (inherited by descendants)
  bool disable_flags_in_use_line = false;  // no " [flags]" appended to the use line
  bool disable_flag_parsing = false;       // every word after the command is a positional argument
  std::vector<std::string> valid_args;     // static candidates for the positional arguments
  CompletionFunc valid_args_function;      // dynamic candidates for the positional arguments
  CompletionOptions completion_options;

  // --- Copies. ---
  // A new command with every field copied (see the copy constructor). Renaming or re-attaching
  // the copy never changes the original. Until it is attached, the copy refers to the original's
  // parent, which must outlive that reference (parents clear it only for children in their list).
  std::shared_ptr<Command> ShallowCopy() const;

  // --- Tree. ---
  // Appends a child and makes this its parent (the child is not detached from a previous
  // parent's list). Attaching a command below itself is refused and reported by Execute.
  void AddCommand(std::shared_ptr<Command> child);
  // Detaches the given child (by identity) from this command's list and clears its parent
  // reference; nothing happens when it is not in the list.
  void RemoveCommand(const Command* child);
  void RemoveCommand(const std::shared_ptr<Command>& child) { RemoveCommand(child.get()); }
  Command* Parent() const { return parent_; }
  // This command's owning pointer; null when it is not owned by a std::shared_ptr.
  std::shared_ptr<Command> Shared() { return weak_from_this().lock(); }
  bool HasParent() const { return parent_ != nullptr; }
  Command& Root();
  // Children sorted by name (stable for equal names): "the framework's order".
  std::vector<std::shared_ptr<Command>> Children() const;
  // The first child attached under this name (aliases not considered); null when none.
  Command* FindChild(std::string_view name) const;
  bool HasSubCommands() const { return !children_.empty(); }
  // The `help [command]` command of this command (set by Execute or SetHelpCommand).
  void SetHelpCommand(std::shared_ptr<Command> help_command);
  Command* HelpCommand() const { return help_command_.get(); }
  // Adds the default `help [command]` command to a command with children (once; re-attaches a
  // help command set with SetHelpCommand).
  void InitDefaultHelpCmd();
  // Adds the `completion` command with `bash`, `zsh`, `fish` and `powershell` to a root with
  // children, unless disabled or a child of that name exists.
  void InitDefaultCompletionCmd();

  // --- Names and paths. ---
  std::string Name() const;
  // The display-name annotation when present (even empty), else the name.
  std::string DisplayName() const;
  bool HasAlias(std::string_view name) const;
  // The display name followed by the aliases, joined with ", ".
  std::string NameAndAliases() const;
  // Root: the display name; below: parent's path + " " + name.
  std::string CommandPath() const;
  // Parent's path + " " + use text (root: the use text with the name replaced by the display
  // name), then " [flags]" when there are available flags, no "[flags]" yet and that is not
  // disabled.
  std::string UseLine() const;
  // Longest name (resp. command path) among the parent's children, in characters, at least 11.
  int NamePadding() const;
  int CommandPathPadding() const;

  // --- Predicates. ---
  bool Runnable() const { return static_cast<bool>(run); }
  bool HasExample() const { return !example.empty(); }
  // Not hidden, not deprecated, not the parent's help command; runnable or with an available
  // subcommand.
  bool IsAvailableCommand() const;
  // Not runnable, deprecated or hidden, and every subcommand is itself a help topic.
  bool IsAdditionalHelpTopicCommand() const;
  bool HasAvailableSubCommands() const;
  bool HasHelpSubCommands() const;
  bool HasAvailableFlags() const;
  bool HasAvailableLocalFlags() const;
  bool HasAvailableInheritedFlags() const;

  // --- Flags. ---
  // Where local flags are defined. When the command runs, its own and its ancestors' persistent
  // flags are merged in (MergePersistentFlags), so lookups by the running command's handler and
  // hooks see every flag that applies, e.g. `cmd.Flags().GetInt32("verbose")`.
  FlagSet& Flags() { return *flags_; }
  // Persistent flags: defined here, inherited by every descendant.
  FlagSet& PersistentFlags() { return *persistent_flags_; }
  // Local flags defined with Flags() plus this command's own persistent flags.
  FlagSet LocalFlags() const;
  // Local flags defined with Flags() only (neither persistent nor merged in).
  FlagSet LocalNonPersistentFlags() const;
  // Ancestors' persistent flags (nearest first), without names defined on this command.
  FlagSet InheritedFlags() const;
  // Merges persistent flags of this command and its ancestors into Flags(); idempotent.
  void MergePersistentFlags();
  // Adds `-h/--help` ("help for <name>") unless a flag `help` already applies.
  void InitDefaultHelpFlag();
  Result<void> MarkFlagRequired(std::string_view name);
  // Value candidates for a flag of this command (local or persistent) in shell completion.
  Result<void> RegisterFlagCompletionFunc(std::string_view name, CompletionFunc completion);

  // --- Output. ---
  // Streams are inherited from the parent; the defaults are the process's stdout and stderr.
  void SetOut(std::ostream* out) { out_ = out; }
  void SetErr(std::ostream* err) { err_ = err; }
  std::ostream& OutOrStdout() const;
  std::ostream& ErrOrStderr() const;
  // Writes to the error stream, as it is.
  void Print(std::string_view text) const;

  // --- Help and usage. ---
  // Replaces the usage rendering for this command and every descendant that sets none.
  void SetUsageFunc(UsageFunc usage) { usage_func_ = std::move(usage); }
  // The nearest usage function (own, else ancestors'), else the default layout.
  std::string UsageString();
  // Long help (else short) without trailing white space, then "\n\n" when not empty; then the
  // usage text when the command is runnable or has children.
  std::string HelpString();
  // Writes HelpString() to the output stream.
  void Help();

  // --- Lookup and running. ---
  // Descends one word at a time by name or alias, skipping flags, their values and empty words,
  // and stops at the deepest match; the word that named a command leaves the command line at
  // its first occurrence. Fails only with the legacy rule's unknown-command error at the root.
  Result<FoundCommand> Find(const std::vector<std::string>& args);
  // Runs a command line (without the program name) from the root; see the top of this file.
  Result<void> Execute(const std::vector<std::string>& args);

 private:
  Result<void> ExecuteFound(Command& root, const std::vector<std::string>& args);
  Result<void> RunSteps(const std::vector<std::string>& args);
  Result<void> ValidateRequiredFlags();
  Command* FindNext(std::string_view word) const;
  // The full set of flags that applies here, built without changing Flags().
  FlagSet EffectiveFlags() const;
  std::string Suggestions(std::string_view typed) const;
  void CollectSetupErrors(std::vector<Error>& errors) const;

  Command* parent_ = nullptr;
  std::vector<std::shared_ptr<Command>> children_;  // in order of attachment
  std::shared_ptr<Command> help_command_;
  std::shared_ptr<FlagSet> flags_;
  std::shared_ptr<FlagSet> persistent_flags_;
  UsageFunc usage_func_;
  std::ostream* out_ = nullptr;
  std::ostream* err_ = nullptr;
  std::vector<Error> setup_errors_;
};

// The default usage layout (also what UsageString gives when no usage function is set).
std::string DefaultUsage(Command& command);

}  // namespace platform::cli
