/*
 * Holds a tree of commands, resolves a command line to one of them and runs it, and builds the
 * help and usage text. Execute hands over to the root, which refuses a tree with setup errors,
 * attaches the help and completion commands, and lets Find walk down by command words. The command
 * found then goes through ExecuteFound and RunSteps: flags are merged and parsed, help is
 * answered, arguments and required flags are checked, and hook and handler run. Parents own their
 * children through shared pointers while children point back with a plain pointer, so attaching,
 * detaching and destroying must keep that back pointer right. Flags, output streams and usage
 * functions are looked up along the parent chain.
 */
#include "platform/cli/command.h"

#include <fmt/format.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <optional>
#include <set>
#include <utility>

#include "platform/cli/completion_internal.h"
#include "platform/text/text.h"

namespace platform::cli {
namespace {

using text::Quote;

// Least width of the name column in listings: "help" gets 7 spaces to reach 11, then the one space
// that separates it from its description.
constexpr int kMinimumPadding = 11;

int CharWidth(std::string_view s) { return static_cast<int>(text::CharCount(s)); }

std::string Pad(std::string_view s, int width) {
  std::string out(s);
  const int length = CharWidth(s);
  // The test keeps the difference positive before the cast to an unsigned size. Text already wider
  // than the column is returned whole, not cut.
  if (length < width) out.append(static_cast<std::size_t>(width - length), ' ');
  return out;
}

// The last line break of a flag listing stays; white space before it goes.
std::string TrimListing(std::string_view listing) {
  return std::string(text::TrimRightSpace(listing)) + "\n";
}

// Whether a flag written as `word` (without "=") takes its value from the next word. A short form
// is one byte after the dash, as the framework counts it: "-é" is no flag that takes a value.
bool TakesValue(const FlagSet& flags, std::string_view word) {
  // "--name=value" carries its own value, so the next word is free to be a command.
  if (word.find('=') != std::string_view::npos) return false;
  const Flag* flag = nullptr;
  if (word.starts_with("--")) {
    flag = flags.Lookup(word.substr(2));
  } else if (word.starts_with("-") && word.size() == 2) {
    flag = flags.ShorthandLookup(word.substr(1));
  } else {
    // Plain words, a lone "-" and grouped short forms such as "-abc" end here and claim no
    // following word.
    return false;
  }
  // An unknown flag is assumed to take a value, so the word after it is never a command.
  return !flag || flag->no_opt_default.empty();
}

// Position of the first word that may name a command: not empty, not a flag, not a flag's value,
// not after "--".
std::optional<std::size_t> FirstCommandWord(const std::vector<std::string>& args,
                                            const FlagSet& flags) {
  // For {"--output", "json", "list"}, where --output takes a value, index 0 is a flag, index 1 is
  // skipped as its value, and the result is 2.
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (word == "--") return std::nullopt;
    if (TakesValue(flags, word)) {
      // Together with the loop's own step this passes over the value. If the flag is the last
      // word, the index runs past the end and the loop finishes with no command word.
      ++i;
      continue;
    }
    if (!word.empty() && !word.starts_with('-')) return i;
  }
  return std::nullopt;
}

// Levenshtein distance, case-insensitive, only computed when it can be small.
bool WithinDistance(std::string_view a, std::string_view b, std::size_t limit) {
  const std::string x = text::ToLower(a);
  const std::string y = text::ToLower(b);
  // The distance is at least the difference in length, so such pairs are refused without filling
  // the table. The sizes are unsigned, hence the smaller is taken from the larger.
  if ((x.size() > y.size() ? x.size() - y.size() : y.size() - x.size()) > limit) return false;
  // One row stands in for the whole table. After round i, row[j] is the distance between the first
  // i bytes of x and the first j bytes of y; the starting row is the cost of inserting j bytes.
  // "lst" against "list" ends at 1.
  std::vector<std::size_t> row(y.size() + 1);
  for (std::size_t j = 0; j <= y.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= x.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= y.size(); ++j) {
      const std::size_t above = row[j];
      // At this point row[j] still belongs to the previous round, row[j - 1] to this one, and
      // diagonal is the previous round's row[j - 1]. The three choices are dropping a byte,
      // inserting one, and replacing or matching one.
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (x[i - 1] == y[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[y.size()] <= limit;
}

// Whether a word can stand between backquotes: valid UTF-8 with no backquote, no byte-order mark,
// no DEL and no control character but the tab.
bool CanBackquote(std::string_view s) {
  // Checked first so that the loop below decodes only well-formed text.
  if (!text::IsValidUTF8(s)) return false;
  for (std::size_t i = 0; i < s.size();) {
    text::CodePoint cp = text::DecodeAt(s, i);
    i += cp.length;
    if (cp.value == U'`' || cp.value == 0xFEFF || cp.value == 0x7F) return false;
    if (cp.value < U' ' && cp.value != U'\t') return false;
  }
  return true;
}

// A list of words as the unknown-help-topic message shows it: [`a` `b`], each word between
// backquotes where it can be, else double-quoted.
std::string BackquotedList(const std::vector<std::string>& words) {
  std::string out = "[";
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) out += ' ';
    out += CanBackquote(words[i]) ? "`" + words[i] + "`" : Quote(words[i]);
  }
  return out + "]";
}

// Handler of the default help command. The arguments are a path from the root, not from the help
// command, and with none of them Find gives the root itself. An unknown topic prints the root's
// usage to the error stream and still counts as success.
Result<void> HelpCommandRun(Command& self, const std::vector<std::string>& args) {
  Command& root = self.Root();
  auto found = root.Find(args);
  if (!found || !found->command) {
    self.Print(fmt::format("Unknown help topic {}\n", BackquotedList(args)));
    self.Print(root.UsageString());
    return {};
  }
  // The help flag is otherwise added when a command runs. The topic is only described here, so
  // without this call its flag listing could lack --help.
  found->command->InitDefaultHelpFlag();
  found->command->Help();
  return {};
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Argument rules

Result<void> ArbitraryArgs(Command&, const std::vector<std::string>&) { return {}; }

// Names only the first surplus word in the message, however many there are.
Result<void> NoArgs(Command& command, const std::vector<std::string>& args) {
  if (args.empty()) return {};
  return Fail(
      fmt::format("unknown command {} for {}", Quote(args[0]), Quote(command.CommandPath())));
}

// The returned rule keeps its own copy of the count, so it stays valid after this call ends.
PositionalArgs ExactArgs(int count) {
  return [count](Command&, const std::vector<std::string>& args) -> Result<void> {
    if (args.size() == static_cast<std::size_t>(count)) return {};
    return Fail(fmt::format("accepts {} arg(s), received {}", count, args.size()));
  };
}

// The size is made signed before comparing, so that count is not converted to an unsigned type.
PositionalArgs MinimumNArgs(int count) {
  return [count](Command&, const std::vector<std::string>& args) -> Result<void> {
    if (static_cast<long>(args.size()) >= count) return {};
    return Fail(fmt::format("requires at least {} arg(s), only received {}", count, args.size()));
  };
}

// The bound itself is allowed: with a count of 1, one argument passes and two give "accepts at
// most 1 arg(s), received 2".
PositionalArgs MaximumNArgs(int count) {
  return [count](Command&, const std::vector<std::string>& args) -> Result<void> {
    if (static_cast<long>(args.size()) <= count) return {};
    return Fail(fmt::format("accepts at most {} arg(s), received {}", count, args.size()));
  };
}

// ---------------------------------------------------------------------------------------------
// Construction and tree

Command::Command()
    : flags_(std::make_shared<FlagSet>()), persistent_flags_(std::make_shared<FlagSet>()) {}

// The use text starts with the command's name; what follows the first space is shown only in the
// usage line.
Command::Command(std::string use_text, std::string short_text) : Command() {
  use = std::move(use_text);
  short_help = std::move(short_text);
}

// Children may outlive this command because others can share them, so their back pointers must not
// be left dangling. The comparison spares a child that has since been attached elsewhere and
// points to its new parent.
Command::~Command() {
  for (const auto& child : children_)
    if (child && child->parent_ == this) child->parent_ = nullptr;
  if (help_command_ && help_command_->parent_ == this) help_command_->parent_ = nullptr;
}

std::shared_ptr<Command> Command::ShallowCopy() const { return std::make_shared<Command>(*this); }

// Nothing is returned on failure. The mistake is recorded in setup_errors_ and stops the next
// Execute of the tree, which reports all such errors at once.
void Command::AddCommand(std::shared_ptr<Command> child) {
  if (!child) {
    setup_errors_.emplace_back("cannot attach an empty command");
    return;
  }
  // A command below itself would make every walk of the tree endless. Copies may share child
  // lists, so the child's subtree is searched as well as this command's ancestors.
  bool cycle = false;
  // The walk starts at this command, so attaching a command to itself is caught in the first step.
  for (const Command* ancestor = this; ancestor && !cycle; ancestor = ancestor->parent_)
    cycle = ancestor == child.get();
  // Remembers the commands already searched. A subtree reachable by two ways is then searched
  // once, and the recursion ends even where lists are shared.
  std::set<const Command*> seen;
  std::function<bool(const Command*)> reaches_this = [&](const Command* from) {
    if (from == this) return true;
    if (!seen.insert(from).second) return false;
    return std::any_of(from->children_.begin(), from->children_.end(),
                       [&](const auto& next) { return reaches_this(next.get()); });
  };
  if (cycle || reaches_this(child.get())) {
    setup_errors_.emplace_back(
        fmt::format("cannot attach {}: it would be below itself", Quote(child->Name())));
    return;
  }
  // The parent is set only after both searches have passed, so a refused child keeps its old one.
  // A child still listed under another command stays in that list, but its path and inherited
  // flags now follow this parent.
  child->parent_ = this;
  children_.push_back(std::move(child));
}

// Matches by address, not by name, and removes each entry for that child, so one attached twice
// goes completely. A null or unknown child changes nothing.
void Command::RemoveCommand(const Command* child) {
  for (auto it = children_.begin(); it != children_.end();) {
    if (it->get() == child) {
      (*it)->parent_ = nullptr;
      // Erasing may release the last owner, so the child must not be touched after this. The
      // returned iterator already points at the next entry, which is why only the other branch
      // advances.
      it = children_.erase(it);
    } else {
      ++it;
    }
  }
}

Command& Command::Root() {
  Command* root = this;
  while (root->parent_) root = root->parent_;
  return *root;
}

// Returns a sorted copy that shares the commands; children_ itself keeps the order of attachment.
std::vector<std::shared_ptr<Command>> Command::Children() const {
  auto sorted = children_;
  // Compared in place: this runs for every lookup and help text, so no name is copied.
  auto name = [](const Command& command) {
    std::string_view use = command.use;
    return use.substr(0, use.find(' '));
  };
  // A stable sort keeps commands of equal name in the order they were attached, so lookups by
  // FindNext prefer the earlier one.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [&](const auto& a, const auto& b) { return name(*a) < name(*b); });
  return sorted;
}

// Compares names only, in order of attachment; aliases are considered by FindNext, not here.
Command* Command::FindChild(std::string_view name) const {
  for (const auto& child : children_) {
    std::string_view use = child->use;
    if (use.substr(0, use.find(' ')) == name) return child.get();
  }
  return nullptr;
}

// Only stores the command. It joins the tree when InitDefaultHelpCmd runs, and a null pointer
// makes that method build the default one.
void Command::SetHelpCommand(std::shared_ptr<Command> help_command) {
  help_command_ = std::move(help_command);
}

void Command::InitDefaultHelpCmd() {
  if (children_.empty()) return;
  if (!help_command_) {
    auto help = std::make_shared<Command>("help [command]", "Help about any command");
    help->long_help = fmt::format(
        "Help provides help for any command in the application.\n"
        "Simply type {} help [path to command] for full details.",
        DisplayName());
    help->run = HelpCommandRun;
    help->valid_args_function = HelpTopicCompletions;
    help_command_ = std::move(help);
  }
  // Taking the command out before adding it keeps it from being listed twice when Execute runs
  // more than once on the same tree.
  RemoveCommand(help_command_.get());
  AddCommand(help_command_);
}

// A child that already has this name or alias takes precedence over the built-in command.
void Command::InitDefaultCompletionCmd() {
  if (completion_options.disable_default_cmd || children_.empty()) return;
  for (const auto& child : children_)
    if (child->Name() == "completion" || child->HasAlias("completion")) return;
  AddCommand(NewCompletionCommand(*this));
}

// ---------------------------------------------------------------------------------------------
// Names and paths

std::string Command::Name() const { return use.substr(0, use.find(' ')); }

// The annotation changes only what is shown. Lookup goes on matching Name() and the aliases.
std::string Command::DisplayName() const {
  auto found = annotations.find(std::string(kCommandDisplayNameAnnotation));
  return found != annotations.end() ? found->second : Name();
}

bool Command::HasAlias(std::string_view name) const {
  return std::find(aliases.begin(), aliases.end(), name) != aliases.end();
}

std::string Command::NameAndAliases() const {
  std::string out = DisplayName();
  for (const auto& alias : aliases) out += ", " + alias;
  return out;
}

// Only the topmost command contributes its display name; those below add their plain names. Root
// "app" with child "policy" and grandchild "read" gives "app policy read".
std::string Command::CommandPath() const {
  if (parent_) return parent_->CommandPath() + " " + Name();
  return DisplayName();
}

// The name is a prefix of the use text, so the first match replaced is the name itself and not a
// later word. With use "get NAME" below "app" and some available flag the line becomes "app get
// NAME [flags]".
std::string Command::UseLine() const {
  std::string text = use;
  const std::string name = Name();
  if (name.empty()) {
    text.insert(0, DisplayName());
  } else if (auto at = text.find(name); at != std::string::npos) {
    text.replace(at, name.size(), DisplayName());
  }
  std::string line = parent_ ? parent_->CommandPath() + " " + text : text;
  // A use text that places "[flags]" itself does not get it a second time.
  if (!disable_flags_in_use_line && HasAvailableFlags() &&
      line.find("[flags]") == std::string::npos)
    line += " [flags]";
  return line;
}

// Measures all siblings, this command and hidden ones included, so every row of one listing gets
// the same column width.
int Command::NamePadding() const {
  int widest = kMinimumPadding;
  if (parent_)
    for (const auto& sibling : parent_->children_)
      widest = std::max(widest, CharWidth(sibling->Name()));
  return widest;
}

int Command::CommandPathPadding() const {
  int widest = kMinimumPadding;
  if (parent_)
    for (const auto& sibling : parent_->children_)
      widest = std::max(widest, CharWidth(sibling->CommandPath()));
  return widest;
}

// ---------------------------------------------------------------------------------------------
// Predicates

bool Command::IsAvailableCommand() const {
  if (!deprecated.empty() || hidden) return false;
  // The help command can be run but is kept out of command listings and suggestions.
  if (parent_ && parent_->help_command_.get() == this) return false;
  // A command that only groups others counts as available when something below it is, which makes
  // this recursive through HasAvailableSubCommands.
  return Runnable() || HasAvailableSubCommands();
}

bool Command::IsAdditionalHelpTopicCommand() const {
  if (Runnable() || !deprecated.empty() || hidden) return false;
  // With no children this is true, so a command that has neither a handler nor children is a help
  // topic. One runnable command anywhere below makes it false.
  return std::all_of(children_.begin(), children_.end(),
                     [](const auto& child) { return child->IsAdditionalHelpTopicCommand(); });
}

bool Command::HasAvailableSubCommands() const {
  return std::any_of(children_.begin(), children_.end(),
                     [](const auto& child) { return child->IsAvailableCommand(); });
}

bool Command::HasHelpSubCommands() const {
  return std::any_of(children_.begin(), children_.end(),
                     [](const auto& child) { return child->IsAdditionalHelpTopicCommand(); });
}

bool Command::HasAvailableFlags() const { return EffectiveFlags().HasAvailableFlags(); }
bool Command::HasAvailableLocalFlags() const { return LocalFlags().HasAvailableFlags(); }
bool Command::HasAvailableInheritedFlags() const { return InheritedFlags().HasAvailableFlags(); }

// ---------------------------------------------------------------------------------------------
// Flags

FlagSet Command::LocalFlags() const {
  // Asks for Defined() rather than All() because flags_ also receives the flags of ancestors once
  // MergePersistentFlags has run, and those are not local.
  FlagSet local;
  for (auto& flag : flags_->Defined()) local.AddFlag(flag);
  for (auto& flag : persistent_flags_->All()) local.AddFlag(flag);
  return local;
}

FlagSet Command::LocalNonPersistentFlags() const {
  FlagSet local;
  for (auto& flag : flags_->Defined()) local.AddFlag(flag);
  return local;
}

// Walks from the parent up to the root. A flag whose name this command defines itself is left out,
// so the local definition hides the inherited one.
FlagSet Command::InheritedFlags() const {
  const FlagSet local = LocalFlags();
  FlagSet inherited;
  for (const Command* ancestor = parent_; ancestor; ancestor = ancestor->parent_)
    for (auto& flag : ancestor->persistent_flags_->All())
      if (!local.Lookup(flag->name)) inherited.AddFlag(flag);
  return inherited;
}

// Builds a fresh set and leaves flags_ alone, so Find can ask about commands that it passes
// through without running them.
FlagSet Command::EffectiveFlags() const {
  FlagSet all = LocalFlags();
  for (auto& flag : InheritedFlags().All()) all.AddFlag(flag);
  return all;
}

// Starts with this command, since its own persistent flags live in a separate set and must reach
// flags_, the only set that RunSteps parses.
void Command::MergePersistentFlags() {
  for (const Command* command = this; command; command = command->parent_)
    for (auto& flag : command->persistent_flags_->All()) flags_->AddFlag(flag, /*merged=*/true);
}

// A help flag defined here or inherited is kept, which also makes repeated calls harmless. If
// another flag already uses "h", the new flag has no short form.
void Command::InitDefaultHelpFlag() {
  const FlagSet effective = EffectiveFlags();
  if (effective.Lookup("help")) return;
  const std::string name = DisplayName();
  const std::string usage = "help for " + (name.empty() ? std::string("this command") : name);
  flags_->BoolVarP(nullptr, "help", effective.ShorthandLookup("h") ? "" : "h", false, usage);
}

Result<void> Command::MarkFlagRequired(std::string_view name) { return flags_->MarkRequired(name); }

// Looks at this command's two sets only; an ancestor's flag is found here just when it has already
// been merged into flags_.
Result<void> Command::RegisterFlagCompletionFunc(std::string_view name, CompletionFunc completion) {
  Flag* flag = flags_->Lookup(name);
  if (!flag) flag = persistent_flags_->Lookup(name);
  if (!flag) return Fail(fmt::format("flag '{}' does not exist", name));
  flag->completion = std::move(completion);
  return {};
}

// ---------------------------------------------------------------------------------------------
// Output, help and usage

std::ostream& Command::OutOrStdout() const {
  // The nearest command with a stream of its own decides, so setting one on the root serves the
  // whole tree unless a command below overrides it.
  for (const Command* command = this; command; command = command->parent_)
    if (command->out_) return *command->out_;
  return std::cout;
}

std::ostream& Command::ErrOrStderr() const {
  for (const Command* command = this; command; command = command->parent_)
    if (command->err_) return *command->err_;
  return std::cerr;
}

// Writes to the error stream, which keeps notices out of the output that a caller may pipe.
void Command::Print(std::string_view text) const { ErrOrStderr() << text; }

// The nearest usage function up the chain is used, but it is given this command, not the one that
// it was set on.
std::string Command::UsageString() {
  for (const Command* command = this; command; command = command->parent_)
    if (command->usage_func_) return command->usage_func_(*this);
  return DefaultUsage(*this);
}

std::string Command::HelpString() {
  std::string out;
  // Trailing space is trimmed so that exactly one blank line separates the text from the usage.
  const std::string_view help = text::TrimRightSpace(long_help.empty() ? short_help : long_help);
  if (!help.empty()) {
    out += help;
    out += "\n\n";
  }
  if (Runnable() || HasSubCommands()) out += UsageString();
  return out;
}

void Command::Help() { OutOrStdout() << HelpString(); }

// Sections that would be empty are left out, and each later one brings its own leading line break,
// so there are no stray blank lines. Listings follow the name order given by Children().
std::string DefaultUsage(Command& command) {
  std::string out = "Usage:\n";
  const bool subcommands = command.HasAvailableSubCommands();
  if (command.Runnable()) out += "  " + command.UseLine() + "\n";
  if (subcommands) {
    if (command.Runnable()) out += "\n";
    out += "  " + command.CommandPath() + " [command]\n";
  }
  if (!command.aliases.empty()) out += "\nAliases:\n  " + command.NameAndAliases() + "\n";
  if (command.HasExample()) out += "\nExamples:\n  " + command.example + "\n";
  if (subcommands) {
    out += "\nAvailable Commands:\n";
    for (const auto& child : command.Children())
      if (child->IsAvailableCommand())
        out += "  " + Pad(child->Name(), child->NamePadding()) + " " + child->short_help + "\n";
  }
  if (command.HasAvailableLocalFlags())
    out += "\nFlags:\n" + TrimListing(command.LocalFlags().FlagUsages());
  if (command.HasAvailableInheritedFlags())
    out += "\nGlobal Flags:\n" + TrimListing(command.InheritedFlags().FlagUsages());
  if (command.HasHelpSubCommands()) {
    out += "\nAdditional help topics:\n";
    for (const auto& child : command.Children())
      if (child->IsAdditionalHelpTopicCommand())
        out += "  " + Pad(child->CommandPath(), child->CommandPathPadding()) + " " +
               child->short_help + "\n";
  }
  if (subcommands) {
    out += "\nUse \"" + command.CommandPath() +
           " [command] --help\" for more information about a command.\n";
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// Lookup

Command* Command::FindNext(std::string_view word) const {
  // Children are tried in name order, each by name and then by alias, so an alias of an earlier
  // child wins over the same name on a later one.
  for (const auto& child : Children())
    if (child->Name() == word || child->HasAlias(word)) return child.get();
  return nullptr;
}

std::string Command::Suggestions(std::string_view typed) const {
  if (typed.empty()) return {};
  const std::string lower_typed = text::ToLower(typed);
  std::string names;
  for (const auto& child : Children()) {
    if (!child->IsAvailableCommand()) continue;
    const std::string name = child->Name();
    // Offers names within two edits or starting with the typed text: "lits" is two replacements
    // from "list", and "po" begins "policy".
    if (WithinDistance(typed, name, 2) || text::ToLower(name).starts_with(lower_typed))
      names += "\t" + name + "\n";
  }
  return names.empty() ? std::string() : "\n\nDid you mean this?\n" + names;
}

// Returns the deepest command reached and the words left for it. If --output takes a value,
// {"--output", "json", "policy", "read", "x"} reaches "read" below "policy" and leaves
// {"--output", "json", "x"}.
Result<FoundCommand> Command::Find(const std::vector<std::string>& args) {
  Command* current = this;
  std::vector<std::string> rest = args;
  while (true) {
    // Computed anew at each level, because a subcommand can define flags whose values would
    // otherwise be mistaken for command words.
    const FlagSet flags = current->EffectiveFlags();
    const auto at = FirstCommandWord(rest, flags);
    if (!at) break;
    Command* next = current->FindNext(rest[*at]);
    if (!next) break;
    // The framework drops the first word equal to the command's word, which may be an earlier
    // flag value; a command line must mean the same here as there.
    rest.erase(std::find(rest.begin(), rest.end(), rest[*at]));
    current = next;
  }
  // The legacy rule: at a root with children, a word that names no child is a mistake.
  if (!current->args && current->HasSubCommands() && !current->HasParent()) {
    // A root with an argument rule of its own does not come here; that rule judges the extra words
    // later, in RunSteps.
    const auto at = FirstCommandWord(rest, current->EffectiveFlags());
    if (at) {
      return Fail(fmt::format("unknown command {} for {}{}", Quote(rest[*at]),
                              Quote(current->CommandPath()), current->Suggestions(rest[*at])));
    }
  }
  return FoundCommand{current, std::move(rest)};
}

// ---------------------------------------------------------------------------------------------
// Running

void Command::CollectSetupErrors(std::vector<Error>& errors) const {
  // Each message is prefixed with the path of its command, since the errors of the whole tree end
  // up in one list.
  auto add = [&](const Error& error) {
    errors.emplace_back(fmt::format("command {}: {}", Quote(CommandPath()), error.text()));
  };
  std::for_each(setup_errors_.begin(), setup_errors_.end(), add);
  for (const FlagSet* set : {flags_.get(), persistent_flags_.get()})
    std::for_each(set->DefinitionErrors().begin(), set->DefinitionErrors().end(), add);
  for (const auto& child : children_) child->CollectSetupErrors(errors);
}

Result<void> Command::Execute(const std::vector<std::string>& args) {
  // Running starts at the root whichever command was called, so the arguments are read as a path
  // from there.
  if (parent_) return Root().Execute(args);

  std::vector<Error> setup;
  CollectSetupErrors(setup);
  if (!setup.empty()) {
    Error error = errors::Join(setup);
    if (!silence_errors) ErrOrStderr() << "Error: " << error.text() << '\n';
    return Fail(std::move(error));
  }

  // Must come before Find, or "help" and "completion" would be unknown words.
  InitDefaultHelpCmd();
  InitDefaultCompletionCmd();
  // The completion request command exists only while the command line invokes it: where the
  // first command word at the root names it.
  std::shared_ptr<Command> request;
  if (const auto at = FirstCommandWord(args, EffectiveFlags());
      at && IsCompletionRequest(args[*at])) {
    request = NewCompletionRequestCommand(args[*at]);
    AddCommand(request);
  }
  // Takes the request command out again on each way out of this function, after the handler has
  // finished. It is declared after the shared pointer, so it is destroyed first and the command is
  // still alive when removed.
  struct Detach {
    Command& root;
    const Command* request;
    ~Detach() {
      if (request) root.RemoveCommand(request);
    }
  } detach{*this, request.get()};

  auto found = Find(args);
  if (!found) {
    if (!silence_errors) {
      ErrOrStderr() << "Error: " << found.error().text() << '\n'
                    << "Run '" << CommandPath() << " --help' for usage.\n";
    }
    return Fail(found.error());
  }
  return found->command->ExecuteFound(*this, found->args);
}

// Turns a failed run into output and an exit status. Success returns at once; otherwise the error
// text and the usage are printed, each unless silenced by this command or the root.
Result<void> Command::ExecuteFound(Command& root, const std::vector<std::string>& arguments) {
  auto result = RunSteps(arguments);
  if (result) return result;
  // Fills in the command's own status only where the error carries none, so a status chosen by the
  // handler survives.
  if (failure_status != 0 && result.error().exit_status() == 0)
    result = Fail(result.error().WithExitStatus(failure_status));
  // A handler that has already shown its failure only sets the exit status.
  if (result.error().reported()) return result;
  if (!silence_errors && !root.silence_errors)
    ErrOrStderr() << "Error: " << result.error().text() << '\n';
  if (!silence_usage && !root.silence_usage) ErrOrStderr() << UsageString() << '\n';
  return result;
}

Result<void> Command::RunSteps(const std::vector<std::string>& arguments) {
  // Deprecation is only a notice; the command still runs.
  if (!deprecated.empty())
    Print(fmt::format("Command {} is deprecated, {}\n", Quote(Name()), deprecated));
  // The help flag and the inherited flags must be in flags_ before parsing, or "--help" and an
  // ancestor's flags would be unknown there.
  InitDefaultHelpFlag();
  MergePersistentFlags();
  auto positional =
      disable_flag_parsing ? Result<std::vector<std::string>>(arguments) : flags_->Parse(arguments);
  if (!positional) return Fail(positional.error());

  const Flag* help = flags_->Lookup("help");
  // Help comes before the argument and required-flag checks, so it works on an incomplete command
  // line. A command without a handler also shows its help and succeeds. A "help" flag that is not
  // a bool is left to the command.
  if ((help && help->Type() == "bool" && help->value->String() == "true") || !Runnable()) {
    Help();
    return {};
  }
  // A command without a rule accepts any arguments at this point.
  if (auto checked = (args ? args : ArbitraryArgs)(*this, *positional); !checked) return checked;
  if (auto checked = ValidateRequiredFlags(); !checked) return checked;
  // Only the nearest hook runs, so one set on a command replaces those of its ancestors. It
  // receives the command being run, and its failure keeps the handler from starting.
  for (Command* command = this; command; command = command->parent_) {
    if (!command->persistent_pre_run) continue;
    if (auto hooked = command->persistent_pre_run(*this, *positional); !hooked) return hooked;
    break;
  }
  return run(*this, *positional);
}

// Relies on the changed marks, so it is meaningful only after parsing. Missing "name" and "team"
// are joined into: required flag(s) "name", "team" not set.
Result<void> Command::ValidateRequiredFlags() {
  std::vector<std::string> missing;
  for (const auto& flag : flags_->Sorted())
    if (flag->required && !flag->changed) missing.push_back(flag->name);
  if (missing.empty()) return {};
  return Fail(fmt::format("required flag(s) \"{}\" not set", fmt::join(missing, "\", \"")));
}

}  // namespace platform::cli
