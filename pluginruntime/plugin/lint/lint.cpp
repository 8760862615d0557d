/*
 * Checks a plugin's command tree against the vocabulary decoded from the built-in YAML document. A
 * runner takes the vocabulary and the lint command, and two process-wide rule objects, one for
 * command terms and one for flags, work on that command's parent. Each rule is initialised and
 * executed in turn, and the runner merges the findings by use text. Output prints what Run
 * gathered, so Run has to come first.
 */
#include "pluginruntime/plugin/lint/lint.h"

#include <fmt/format.h>

#include <algorithm>
#include <iostream>
#include <utility>

#include "platform/sys/standard_output.h"
#include "platform/text/text.h"
#include "platform/yaml/decode.h"
#include "pluginruntime/component/output_writer.h"
#include "pluginruntime/plugin/lint/terms.h"

namespace pluginruntime::plugin::lint {

namespace {

constexpr std::string_view kNoLint = "no-lint";

// The plugin's root: the lint command hangs directly below it.
Command* PluginRoot(const commandLintConfig& config) {
  // Both rules accept a null root and then report nothing.
  return config.cmd != nullptr ? config.cmd->Parent() : nullptr;
}

bool DefinesFlags(Command& command) {
  return command.LocalNonPersistentFlags().HasFlags() || command.PersistentFlags().HasFlags();
}

}  // namespace

zmbTerms ZMBTerms;
zmbFlags ZMBFlags;

bool contains(const std::vector<std::string>& list, std::string_view word) {
  return std::find(list.begin(), list.end(), word) != list.end();
}

std::string rawUse(std::string_view use) {
  std::size_t end = 0;
  while (end < use.size()) {
    const auto point = platform::text::DecodeAt(use, end);
    // Bytes that do not decode never end the word. "create NAME" stops at offset 6 and gives
    // "create"; " list" stops at 0 and gives an empty string.
    if (point.valid && platform::text::IsSpace(point.value)) break;
    end += point.length;
  }
  return std::string(use.substr(0, end));
}

void zmbTerms::Init(const commandLintConfig& config) {
  cmd = PluginRoot(config);
  nouns = config.cliTerms.Nouns;
  verbs = config.cliTerms.Verbs;
}

std::optional<Results> zmbTerms::Execute() {
  // Only the presence of the annotation counts; its value is not read.
  if (cmd == nullptr || cmd->annotations.contains(std::string(kNoLint))) return std::nullopt;
  Results results;
  const std::string top = rawUse(cmd->use);
  if (!contains(nouns, top)) {
    // The key is the full use text, while the message names its first word only.
    results[cmd->use].push_back(
        fmt::format("unknown top-level term {}, expected standard noun", top));
  }
  // Looks at direct children only; deeper commands are not held to the term lists.
  for (const auto& child : cmd->Children()) {
    const std::string term = rawUse(child->use);
    if (term == "lint" || term == "help") continue;
    if (!contains(nouns, term) && !contains(verbs, term)) {
      // Recorded under the root: the root's author chose the child's name.
      results[cmd->use].push_back(
          fmt::format("unknown subcommand term {}, expected standard term", term));
    }
  }
  return results;
}

void zmbFlags::Init(const commandLintConfig& config) {
  cmd = PluginRoot(config);
  cmdFlags = config.cliTerms.CmdFlags;
  globalFlags = config.cliTerms.GlobalFlags;
  // The rule object outlives a run and lint() appends, so old findings must be dropped here.
  results = Results();
}

std::optional<Results> zmbFlags::Execute() {
  if (cmd != nullptr) lint(*cmd);
  return results;
}

void zmbFlags::lint(Command& command) {
  if (command.use == "lint") return;
  for (const auto& flag : command.LocalNonPersistentFlags().Sorted()) {
    // Either the annotation or a listed name lets a local flag pass.
    if (flag->annotations.contains(std::string(kNoLint)) || contains(cmdFlags, flag->name))
      continue;
    results[command.use].push_back(
        fmt::format("unexpected flag {}, expected standard flag", flag->name));
  }
  for (const auto& flag : command.PersistentFlags().Sorted()) {
    if (contains(globalFlags, flag->name)) continue;
    results[command.use].push_back(
        fmt::format("unexpected global flag {}, expected standard flag", flag->name));
  }
  // A child without flags of its own ends the walk on that branch.
  for (const auto& child : command.Children()) {
    // The root is examined in any case, because Execute calls lint() on it directly.
    if (DefinesFlags(*child)) lint(*child);
  }
}

bool CommandLintRunner::Run() {
  bool success = true;
  // The order shows in the output: under a shared key, term messages come before flag messages.
  for (commandLint* rule :
       {static_cast<commandLint*>(&ZMBTerms), static_cast<commandLint*>(&ZMBFlags)}) {
    rule->Init(config_);
    const std::optional<Results> found = rule->Execute();
    if (!found) continue;
    for (const auto& [key, messages] : *found) {
      auto& merged = results_[key];
      merged.insert(merged.end(), messages.begin(), messages.end());
      // Reaching a key is enough to fail the run, because the rules create a key only together
      // with a message.
      success = false;
    }
  }
  return success;
}

void CommandLintRunner::Output() {
  std::ostream& out =
      config_.cmd != nullptr ? config_.cmd->OutOrStdout() : platform::sys::StandardOutputStream();
  auto writer = component::NewOutputWriterWithOptions(out, std::string(component::TableOutputType),
                                                      {}, {"command", "lint"});
  // The map yields rows sorted by use text; within one command, messages keep the order they were
  // found in.
  for (const auto& [key, messages] : results_) {
    for (const auto& message : messages) writer->AddRow({key, message});
  }
  writer->Render();
  out.flush();
  // The separator goes to the process's own output, whichever stream the table went to; a failed
  // write there is kept by the sink and ends the command.
  (void)platform::sys::WriteStandardOutput("---\n");
}

platform::Result<nakriTerms> LoadPluginWordsFrom(Command& command, std::string_view document) {
  nakriTerms terms;
  if (auto decoded = platform::yaml::ReadInto(document, terms); !decoded) {
    command.Print(fmt::format("Unmarshal: {}", decoded.error().text()));
    return platform::Fail(decoded.error());
  }
  return terms;
}

platform::Result<nakriTerms> loadPluginWords(Command& command) {
  return LoadPluginWordsFrom(command, pluginWords);
}

platform::Result<CommandLintRunner> NewCommandLinter(Command& command) {
  auto terms = loadPluginWords(command);
  if (!terms) return platform::Fail(terms.error());
  // The runner keeps a bare pointer to the command, which must therefore outlive it.
  return CommandLintRunner(commandLintConfig{std::move(*terms), &command});
}

}  // namespace pluginruntime::plugin::lint
