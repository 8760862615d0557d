#include "cmd/plugin/secret/completion.h"

#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

#include "cmd/plugin/secret/common/item_names.h"
#include "cmd/plugin/secret/common/reading.h"
#include "cmd/plugin/secret/common/request_files.h"
#include "cmd/plugin/secret/common/transport.h"
#include "platform/sys/files.h"
#include "pluginruntime/config/clientconfig_lock.h"
#include "pluginruntime/log/log.h"

namespace secret {

namespace cli = platform::cli;
using platform::Result;

namespace {

// Largest list answer read for name completion, which must stay quick and light.
constexpr std::size_t kMaxCompletionAnswerBytes = std::size_t{256} << 20;

// Request files are YAML documents; directories stay reachable through the shell's own listing.
cli::Completions RequestFileCompletions(cli::Command&, const std::vector<std::string>&,
                                        std::string_view) {
  return {{"yaml", "yml"}, cli::kDirectiveFilterFileExt};
}

// A name that would break the one-candidate-a-line answer is left out.
bool Offerable(std::string_view name) {
  auto control = [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; };
  return !name.empty() && std::none_of(name.begin(), name.end(), control);
}

// -f of apply and diff takes files, folders and "-": the request files and folders of the folder
// the partial word names (hidden ones only when asked for by a leading "."), folders with their
// final "/" and no blank after them so that the path can go on, and "-" before anything is typed.
cli::Completions RequestPathCompletions(cli::Command&, const std::vector<std::string>&,
                                        std::string_view partial) {
  const std::size_t slash = partial.rfind('/');
  const std::string folder(slash == std::string_view::npos ? "" : partial.substr(0, slash + 1));
  const std::string_view base = partial.substr(folder.size());
  cli::Completions result{{}, cli::kDirectiveNoFileComp};
  if (partial.empty()) result.candidates.push_back("-");
  auto names = platform::sys::ListDirectory(folder.empty() ? "." : folder);
  if (!names) return result;
  std::sort(names->begin(), names->end());
  for (const std::string& name : *names) {
    if (!name.starts_with(base) || (name.starts_with('.') && !base.starts_with('.')) ||
        !Offerable(name))
      continue;
    auto info = platform::sys::Stat(folder + name);
    if (!info) continue;
    if (info->kind == platform::sys::FileKind::Directory) {
      result.candidates.push_back(folder + name + "/");
      result.directive |= cli::kDirectiveNoSpace;
    } else if (IsRequestFileName(name)) {
      result.candidates.push_back(folder + name);
    }
  }
  return result;
}

// The names of the kind's list answer, read as `list` reads them (the same context, URL,
// transport, streaming and traces), with completion's own limits.
Result<std::vector<std::string>> FetchNames(const ObjectKind& kind) {
  // Nobody is there to answer a credential plugin, and the shell must not wait long.
  const RequestOptions options{.time_limit = kCompletionRequestTimeLimit, .may_interact = false};
  ItemNames names;
  auto fetched = Fetch(HandlerName("list", kind), kind, std::nullopt, kind.list_failure, &names,
                       options, kMaxCompletionAnswerBytes);
  if (!fetched) return platform::Fail(fetched.error());
  std::vector<std::string> list;
  auto listed = names.ForEach([&list](std::string_view name) { list.emplace_back(name); });
  if (!listed) return platform::Fail(listed.error());
  return list;
}

cli::Command* Child(cli::Command& parent, std::string_view name) { return parent.FindChild(name); }

// The --output values of get (or list). A form that takes a value (jsonpath=) is completed
// without a blank after it, so that the value can follow; once the value is being typed there is
// nothing to offer.
cli::CompletionFunc OutputCompletions(bool list) {
  return [words = OutputFormWords(list)](cli::Command&, const std::vector<std::string>&,
                                         std::string_view partial) {
    cli::Completions result{{}, cli::kDirectiveNoFileComp};
    for (const std::string& word : words)
      if (word.starts_with(partial)) result.candidates.push_back(word);
    const bool all_take_values =
        !result.candidates.empty() &&
        std::all_of(result.candidates.begin(), result.candidates.end(),
                    [](const std::string& word) { return word.ends_with('='); });
    if (all_take_values) result.directive |= cli::kDirectiveNoSpace;
    return result;
  };
}

// get, list, delete, create and update of one kind, below `parent`.
void RegisterKind(cli::Command& parent, const ObjectKind& kind) {
  auto names = [&kind](cli::Command&, const std::vector<std::string>& args,
                       std::string_view partial) {
    return ObjectNameCompletions(kind, args, partial);
  };
  if (cli::Command* get = Child(parent, "get")) {
    get->valid_args_function = names;
    platform::MustSucceed(get->RegisterFlagCompletionFunc("output", OutputCompletions(false)),
                          "completing --output");
  }
  if (cli::Command* remove = Child(parent, "delete")) remove->valid_args_function = names;
  if (cli::Command* list = Child(parent, "list"))
    platform::MustSucceed(list->RegisterFlagCompletionFunc("output", OutputCompletions(true)),
                          "completing --output");
  for (std::string_view verb : {"create", "update"}) {
    if (cli::Command* command = Child(parent, verb))
      platform::MustSucceed(command->RegisterFlagCompletionFunc("file", RequestFileCompletions),
                            "completing --file");
  }
  for (std::string_view verb : {"apply", "diff"}) {
    if (cli::Command* command = Child(parent, verb))
      platform::MustSucceed(command->RegisterFlagCompletionFunc("file", RequestPathCompletions),
                            "completing --file");
  }
  for (std::string_view verb : {"create", "update", "apply", "delete"}) {
    cli::Command* command = Child(parent, verb);
    if (command == nullptr) continue;
    platform::MustSucceed(
        command->RegisterFlagCompletionFunc("dry-run", cli::FixedCompletions({"client", "none"})),
        "completing --dry-run");
    if (verb != "delete")
      platform::MustSucceed(
          command->RegisterFlagCompletionFunc("output", cli::FixedCompletions({"json", "yaml"})),
          "completing --output");
    // A secret made from values: its name is new to create and apply, its values are the user's.
    if (command->Flags().Lookup("from-literal") == nullptr) continue;
    platform::MustSucceed(
        command->RegisterFlagCompletionFunc("from-literal", cli::FixedCompletions({})),
        "completing --from-literal");
    if (verb == "update") {
      command->valid_args_function = names;
    } else {
      command->valid_args_function = cli::FixedCompletions({});
    }
  }
}

// The framework's help tells how to load each script by hand; users of the host CLI need none.
void DescribeLoading(cli::Command& root) {
  root.InitDefaultCompletionCmd();
  cli::Command* completion = Child(root, "completion");
  if (completion == nullptr) return;
  const std::string through_host = fmt::format(
      "\nRun as a plugin of the QEL CLI, {0} needs no script of its own: the CLI's completion "
      "script "
      "(see the CLI's own completion command) completes {0}'s commands, flags and object names by "
      "calling \"{0} __complete\".\n",
      root.Name());
  completion->long_help +=
      fmt::format(
          "\nLoad it in the current shell with, for example:\n\n\tsource <({} completion bash)\n",
          root.Name()) +
      through_host;
  for (const auto& shell : completion->Children()) shell->long_help += through_host;
}

}  // namespace

cli::Completions ObjectNameCompletions(const ObjectKind& kind, const std::vector<std::string>& args,
                                       std::string_view partial) {
  // get and delete take one name; once it is typed there is nothing more to offer.
  if (!args.empty()) return {{}, cli::kDirectiveNoFileComp};
  // The answer goes to standard output: no log line may join it, whatever QEL_CLI_LOG_LEVEL says,
  // and a configuration lock held elsewhere must not stall the shell.
  pluginruntime::log::SetVerbosity(0);
  pluginruntime::config::SetQelConfigLockTimeout(kCompletionLockTimeLimit);
  auto names = FetchNames(kind);
  if (!names) return {{}, cli::kDirectiveError};
  cli::Completions result{{}, cli::kDirectiveNoFileComp};
  for (std::string& name : *names)
    if (Offerable(name) && name.starts_with(partial)) result.candidates.push_back(std::move(name));
  return result;
}

void RegisterCompletions(cli::Command& root) {
  if (cli::Command* policy = Child(root, "policy")) RegisterKind(*policy, kPolicyKind);
  if (cli::Command* role = Child(root, "role")) RegisterKind(*role, kRoleKind);
  RegisterKind(root, kSecretKind);
  DescribeLoading(root);
}

}  // namespace secret
