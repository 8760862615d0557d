// The command-structure linter: checks the names of a plugin's commands and flags against the
// standard vocabulary and reports every finding as a table.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/cli/command.h"
#include "platform/errors/errors.h"

namespace pluginruntime::plugin::lint {

using platform::cli::Command;

// Finding messages by the use text of the command they were found on. Commands with the same use
// text share one key; a key exists only with at least one message.
using Results = std::map<std::string, std::vector<std::string>>;

// The vocabulary, in the order of its document.
struct nakriTerms {
  std::vector<std::string> Nouns;
  std::vector<std::string> Verbs;
  std::vector<std::string> GlobalFlags;
  std::vector<std::string> CmdFlags;

  template <class V>
  void Fields(V& v) {
    v("nouns", Nouns);
    v("verbs", Verbs);
    v("global-flags", GlobalFlags);
    v("command-flags", CmdFlags);
  }
};

struct commandLintConfig {
  nakriTerms cliTerms;
  Command* cmd = nullptr;  // the lint command; its parent is the plugin's root
};

// A lint rule. Init prepares a run; Execute yields the findings, or nothing when the rule is
// switched off for the tree.
class commandLint {
 public:
  virtual ~commandLint() = default;
  virtual void Init(const commandLintConfig& config) = 0;
  virtual std::optional<Results> Execute() = 0;
};

// The root is a noun, its children nouns or verbs. Skipped when the root is annotated "no-lint".
class zmbTerms : public commandLint {
 public:
  void Init(const commandLintConfig& config) override;
  std::optional<Results> Execute() override;

  Command* cmd = nullptr;
  std::vector<std::string> nouns;
  std::vector<std::string> verbs;
};

// Local flags come from the command flags, persistent flags from the global flags.
class zmbFlags : public commandLint {
 public:
  void Init(const commandLintConfig& config) override;
  std::optional<Results> Execute() override;

  Command* cmd = nullptr;
  std::vector<std::string> cmdFlags;
  std::vector<std::string> globalFlags;
  Results results;

 private:
  void lint(Command& command);
};

// The two rules, run in this order. They keep the commands of the last run until the next Init.
extern zmbTerms ZMBTerms;
extern zmbFlags ZMBFlags;

class CommandLintRunner {
 public:
  explicit CommandLintRunner(commandLintConfig config) : config_(std::move(config)) {}

  // Runs every rule and merges their findings; true when there is none.
  bool Run();
  // The findings as a table on the lint command's output stream, then "---" on standard output.
  void Output();

  const Results& results() const { return results_; }

 private:
  Results results_;
  commandLintConfig config_;
};

// A runner over the tree of the given lint command, with a freshly decoded vocabulary.
platform::Result<CommandLintRunner> NewCommandLinter(Command& command);

// Decodes the built-in vocabulary; on failure prints "Unmarshal: <error>" through the command.
platform::Result<nakriTerms> loadPluginWords(Command& command);
// The same for a given document.
platform::Result<nakriTerms> LoadPluginWordsFrom(Command& command, std::string_view document);

// Exact, case-sensitive membership.
bool contains(const std::vector<std::string>& list, std::string_view word);
// The first word of a use text (up to the first white space); empty for a blank text.
std::string rawUse(std::string_view use);

}  // namespace pluginruntime::plugin::lint
