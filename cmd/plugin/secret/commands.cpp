#include "cmd/plugin/secret/commands.h"

#include <iostream>

#include <fmt/format.h>

#include "cmd/plugin/secret/common/kinds.h"
#include "cmd/plugin/secret/common/mutating.h"
#include "cmd/plugin/secret/common/reading.h"
#include "pluginruntime/log/log.h"

namespace secret {

std::string requestFilePath;
std::string secretFilePath;
std::string outputFormat;
bool confirmDeletion = false;
bool ignoreNotFound = false;
bool noHeaders = false;

namespace {

using platform::cli::CommandFunc;
using platform::cli::PositionalArgs;

std::shared_ptr<Command> Leaf(std::string use, std::string short_help, PositionalArgs args,
                              CommandFunc run) {
  auto command = std::make_shared<Command>(std::move(use), std::move(short_help));
  command->args = std::move(args);
  command->run = std::move(run);
  command->silence_usage = true;
  return command;
}

void AddFileFlag(Command& command, std::string* target, const std::string& help) {
  command.Flags().StringVarP(target, "file", "f", "", help);
  platform::MustSucceed(command.MarkFlagRequired("file"), "marking --file required");
}

void AddIgnoreNotFoundFlag(Command& command) {
  command.Flags().BoolVar(&ignoreNotFound, "ignore-not-found", false,
                          "Succeed, printing nothing, when the object does not exist");
}

// get: --output and --ignore-not-found.
void AddGetOutputFlag(Command& command) {
  command.Flags().StringVarP(&outputFormat, "output", "o", "yaml", OutputFlagHelp(false));
  AddIgnoreNotFoundFlag(command);
}

// list: --output and --no-headers.
void AddListOutputFlag(Command& command) {
  command.Flags().StringVarP(&outputFormat, "output", "o", "table", OutputFlagHelp(true));
  command.Flags().BoolVar(&noHeaders, "no-headers", false,
                          "Print the table of names without its NAME line");
}

// delete: --yes and --ignore-not-found.
void AddYesFlag(Command& command) {
  command.Flags().BoolVarP(&confirmDeletion, "yes", "y", false, "Confirm deletion without prompt");
  AddIgnoreNotFoundFlag(command);
}

struct GroupHandlers {
  CommandFunc create, update, get, list, remove;
};

// The policy and role groups differ only in their words and handlers.
std::shared_ptr<Command> NewGroupCmd(const ObjectKind& kind, const GroupHandlers& handlers) {
  auto group = std::make_shared<Command>(std::string(kind.noun),
                                         fmt::format("Manage {} for secret-store", kind.list_noun));
  std::string file_help =
      fmt::format("YAML file containing the request body required for the {}", kind.noun);

  auto create = Leaf("create", fmt::format("Create a {} for secret-store", kind.noun),
                     platform::cli::NoArgs, handlers.create);
  group->AddCommand(create);
  AddFileFlag(*create, &requestFilePath, file_help + ". This field is mandatory.");

  auto update = Leaf("update", fmt::format("Update a {} for secret-store", kind.noun),
                     platform::cli::NoArgs, handlers.update);
  group->AddCommand(update);
  AddFileFlag(*update, &requestFilePath, file_help + " update. This field is mandatory.");

  auto get = Leaf("get", fmt::format("Get a {} for secret-store", kind.noun),
                  platform::cli::ExactArgs(1), handlers.get);
  group->AddCommand(get);
  AddGetOutputFlag(*get);

  auto list =
      Leaf("list", fmt::format("List all {} configured in the secret-store", kind.list_noun),
           platform::cli::NoArgs, handlers.list);
  group->AddCommand(list);
  AddListOutputFlag(*list);

  auto remove = Leaf("delete", fmt::format("Delete a {} for secret-store", kind.noun),
                     platform::cli::ExactArgs(1), handlers.remove);
  group->AddCommand(remove);
  AddYesFlag(*remove);
  return group;
}

// The --output value when it was given on the command line.
OutputFormat GivenOutput(Command& command) {
  if (!command.Flags().Changed("output")) return std::nullopt;
  return outputFormat;
}

}  // namespace

std::shared_ptr<Command> NewPolicyCmd() {
  return NewGroupCmd(kPolicyKind,
                     {createPolicy, updatePolicy, getPolicy, listPolicies, deletePolicy});
}

std::shared_ptr<Command> NewRoleCmd() {
  return NewGroupCmd(kRoleKind, {createRole, updateRole, getRole, listRoles, deleteRole});
}

SecretCmds NewSecretCmds() {
  static const std::string kFileHelp =
      "YAML file containing the request body required for the secret. This field is mandatory.";
  auto create = Leaf("create", "Create a secret", platform::cli::NoArgs, createSecret);
  auto update = Leaf("update", "Update a secret", platform::cli::NoArgs, updateSecret);
  auto get = Leaf("get", "Get a secret", platform::cli::ExactArgs(1), getSecret);
  auto list = Leaf("list", "List secrets", platform::cli::NoArgs, listSecrets);
  auto remove = Leaf("delete", "Delete a secret", platform::cli::ExactArgs(1), deleteSecret);
  AddFileFlag(*create, &secretFilePath, kFileHelp);
  AddFileFlag(*update, &secretFilePath, kFileHelp);
  AddGetOutputFlag(*get);
  AddListOutputFlag(*list);
  AddYesFlag(*remove);
  return {.create = create, .update = update, .get = get, .list = list, .remove = remove};
}

platform::Result<void> createPolicy(Command&, const Args&) {
  return CreateObject<SecretStorePolicyYAML>(kPolicyKind, requestFilePath);
}
platform::Result<void> updatePolicy(Command&, const Args&) {
  return UpdateObject<SecretStorePolicyYAML>(kPolicyKind, requestFilePath);
}
platform::Result<void> getPolicy(Command& command, const Args& args) {
  return GetObject(kPolicyKind, args.at(0), GivenOutput(command), ignoreNotFound);
}
platform::Result<void> listPolicies(Command& command, const Args&) {
  return ListObjects(kPolicyKind, GivenOutput(command), noHeaders);
}
platform::Result<void> deletePolicy(Command&, const Args& args) {
  return DeleteObject(kPolicyKind, args.at(0), confirmDeletion, std::cin, ignoreNotFound);
}

platform::Result<void> createRole(Command&, const Args&) {
  return CreateObject<SecretStoreRoleYAML>(kRoleKind, requestFilePath);
}
platform::Result<void> updateRole(Command&, const Args&) {
  return UpdateObject<SecretStoreRoleYAML>(kRoleKind, requestFilePath);
}
platform::Result<void> getRole(Command& command, const Args& args) {
  return GetObject(kRoleKind, args.at(0), GivenOutput(command), ignoreNotFound);
}
platform::Result<void> listRoles(Command& command, const Args&) {
  return ListObjects(kRoleKind, GivenOutput(command), noHeaders);
}
platform::Result<void> deleteRole(Command&, const Args& args) {
  return DeleteObject(kRoleKind, args.at(0), confirmDeletion, std::cin, ignoreNotFound);
}

platform::Result<void> createSecret(Command&, const Args&) {
  return CreateObject<SecretYAML>(kSecretKind, secretFilePath);
}
platform::Result<void> updateSecret(Command&, const Args&) {
  return UpdateObject<SecretYAML>(kSecretKind, secretFilePath);
}
platform::Result<void> getSecret(Command& command, const Args& args) {
  return GetObject(kSecretKind, args.at(0), GivenOutput(command), ignoreNotFound);
}
platform::Result<void> listSecrets(Command& command, const Args&) {
  return ListObjects(kSecretKind, GivenOutput(command), noHeaders);
}
platform::Result<void> deleteSecret(Command&, const Args& args) {
  return DeleteObject(kSecretKind, args.at(0), confirmDeletion, std::cin, ignoreNotFound);
}

platform::Result<void> ApplyVerbosity(Command& command, const Args&) {
  auto verbose = command.Flags().GetInt32("verbose");
  if (!verbose) return platform::Fail(verbose.error());
  pluginruntime::log::SetVerbosity(*verbose);
  return {};
}

}  // namespace secret
