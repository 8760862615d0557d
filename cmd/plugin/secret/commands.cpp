/*
 * Builds the create, update, get, list, delete, apply and diff commands for policies, roles and
 * key-value secrets, and holds the handlers that run them. Building a command binds its flags to
 * the namespace-level variables below; after parsing, the handler reads those variables and passes
 * them on to the shared steps that do the work. Policies and roles come from one group builder,
 * while secrets have their own because their documents can also be made from NAME and value flags.
 * Handlers of changing commands check the flag combinations before they touch files or the
 * service. The variables are plain shared state, so the code relies on one command line being
 * parsed and run at a time.
 */
#include "cmd/plugin/secret/commands.h"

#include <iostream>

#include <fmt/format.h>

#include "cmd/plugin/secret/common/change_options.h"
#include "cmd/plugin/secret/common/diffing.h"
#include "cmd/plugin/secret/common/handler_steps.h"
#include "cmd/plugin/secret/common/kinds.h"
#include "cmd/plugin/secret/common/logged_failure.h"
#include "cmd/plugin/secret/common/mutating.h"
#include "cmd/plugin/secret/common/prepared_documents.h"
#include "cmd/plugin/secret/common/reading.h"
#include "cmd/plugin/secret/common/request_files.h"
#include "pluginruntime/log/log.h"

namespace secret {

// Flag targets need static lifetime: the commands are given pointers to them, and parsing writes
// through those pointers after the functions that built the commands have returned. This one
// serves create and update of policies and roles.
std::string requestFilePath;
// The -f of create and update for secrets only; apply and diff of secrets read requestPaths like
// the other kinds.
std::string secretFilePath;
// Shared by get and list, which register it with different defaults, so read it through
// GivenOutput.
std::string outputFormat;
bool confirmDeletion = false;
// Filled by -f of apply and diff, for all three kinds.
std::vector<std::string> requestPaths;
bool recursiveRequestPaths = false;
std::string dryRun;
// The -o of create, update and apply. It is kept apart from outputFormat because it starts empty
// and is checked together with --dry-run in ChangeOptionsOf.
std::string changeOutputFormat;
bool showSecrets = false;
// Values given on the command line or in files for create, update and apply of a secret. Its
// contents are secret, so keep them out of log lines.
SecretValueFlags secretValues;
bool ignoreNotFound = false;
bool noHeaders = false;

namespace {

namespace log = pluginruntime::log;
using platform::Result;
using platform::cli::CommandFunc;
using platform::cli::PositionalArgs;

// diff's exit status for every failure: 1 says that something differs.
constexpr int kDiffFailureStatus = 2;

// Every subcommand in this file is made here, so a setting placed here reaches all of them. Long
// help, flags and a special failure status are added by the caller on the returned command.
std::shared_ptr<Command> Leaf(std::string use, std::string short_help, PositionalArgs args,
                              CommandFunc run) {
  auto command = std::make_shared<Command>(std::move(use), std::move(short_help));
  command->args = std::move(args);
  command->run = std::move(run);
  command->silence_usage = true;
  return command;
}

// For commands whose only source is a file. Secret commands that also accept NAME must not use it,
// because it makes the flag mandatory.
void AddFileFlag(Command& command, std::string* target, const std::string& help) {
  command.Flags().StringVarP(target, "file", "f", "", help);
  // Marking refers to the flag by name, so it has to follow the definition.
  platform::MustSucceed(command.MarkFlagRequired("file"), "marking --file required");
}

void AddIgnoreNotFoundFlag(Command& command) {
  command.Flags().BoolVar(&ignoreNotFound, "ignore-not-found", false,
                          "Succeed, printing nothing, when the object does not exist");
}

// get: --output and --ignore-not-found.
void AddGetOutputFlag(Command& command) {
  // list binds the same variable with the default "table", so the variable's content does not
  // reliably tell which default applies to the running command.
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

// Leaving the flag out means "none", and a bare --dry-run means "client". The text is not checked
// here; ChangeOptionsOf passes it to ReadChangeOptions when the handler runs.
void AddDryRunFlag(Command& command) {
  command.Flags().StringVar(&dryRun, "dry-run", kDryRunNone,
                            "\"client\": check everything and show what would be done instead of "
                            "doing it; \"none\": do it");
  platform::MustSucceed(command.Flags().SetImpliedValue("dry-run", kDryRunClient),
                        "giving --dry-run its implied value");
}

// --dry-run and -o of create, update and apply.
void AddChangeFlags(Command& command) {
  AddDryRunFlag(command);
  // The empty default stands for no choice, but handlers test whether the flag was given rather
  // than whether the text is empty.
  command.Flags().StringVarP(&changeOutputFormat, "output", "o", "",
                             "with --dry-run, print each document as it would be sent: json or "
                             "yaml");
}

// -f and -R of apply and diff; `required` where there is no other way to name the documents.
void AddPathFlags(Command& command, const std::string& help, bool required) {
  // A slice splits at commas, so "-f a.yaml,b.yaml" and "-f a.yaml -f b.yaml" both give two paths.
  command.Flags().StringSliceVarP(&requestPaths, "file", "f", {}, help);
  if (required) platform::MustSucceed(command.MarkFlagRequired("file"), "marking --file required");
  command.Flags().BoolVarP(&recursiveRequestPaths, "recursive", "R", false,
                           "also read the subfolders of folders given with -f");
}

std::string PathHelp(std::string_view what) {
  return fmt::format(
      "YAML or JSON files of {}, or folders of them (their .yaml, .yml and .json files); repeat -f "
      "or separate the paths with commas; - reads standard input",
      what);
}

void AddValueFlags(Command& command) {
  // An array rather than a slice: a value may contain commas, so "--from-literal k=a,b" has to
  // stay one entry with the value "a,b". The two path flags below do split at commas.
  command.Flags().StringArrayVar(&secretValues.literals, "from-literal", {},
                                 "KEY=VALUE to put in the secret (repeatable)");
  command.Flags().StringSliceVar(&secretValues.files, "from-file", {},
                                 "[KEY=]PATH: a file whose bytes are a value, its key the file's "
                                 "name unless given; a folder gives one key per file in it");
  command.Flags().StringSliceVar(&secretValues.env_files, "from-env-file", {},
                                 "PATH of a file of KEY=VALUE lines, one key each");
}

// The promise that nothing is sent when one document fails rests on ApplyPaths, which prepares the
// whole list before it calls ApplyDocuments. Keep that order or change this text.
std::string ApplyHelp(std::string_view plural) {
  return fmt::format(
      "Create or update {} for secret-store from files.\n\n"
      "Every document of the files is read and checked first, and nothing is sent when one fails. "
      "Then each is created or, where it exists, updated. Objects that the files leave out "
      "are left as they are.",
      plural);
}

// The failure status 2 in this text is kDiffFailureStatus, which both builders set on their diff
// command; change them together. Pass masked only where the handler can hide values, which is the
// case for secrets alone.
std::string DiffHelp(std::string_view plural, bool masked) {
  return fmt::format(
      "Show what applying files would change in the {} of the secret-store.\n\n"
      "For each document of the files, a unified diff of the live object against the object as "
      "apply would send it; an object that would not change prints nothing.{}\n\n"
      "Exit status: 0 when nothing would change, 1 when something would, 2 on any failure "
      "(wrong flags and arguments included).",
      plural,
      masked ? " The secrets' values are masked: \"***\" where they are the same, "
               "\"*** (before)\" and \"*** (after)\" where they differ; --show-secrets shows them."
             : "");
}

// NewPolicyCmd and NewRoleCmd fill this by position. All fields have the same type, so two
// handlers in the wrong order would still compile and, for example, run an update for create. Keep
// the order of the fields and of both lists in step.
struct GroupHandlers {
  CommandFunc create, update, get, list, remove, apply, diff;
};

// The policy and role groups differ only in their words and handlers.
std::shared_ptr<Command> NewGroupCmd(const ObjectKind& kind, const GroupHandlers& handlers) {
  auto group = std::make_shared<Command>(std::string(kind.noun),
                                         fmt::format("Manage {} for secret-store", kind.list_noun));
  // Has no full stop at the end because create and update each append their own ending.
  std::string file_help =
      fmt::format("YAML file containing the request body required for the {}", kind.noun);

  auto create = Leaf("create", fmt::format("Create a {} for secret-store", kind.noun),
                     platform::cli::NoArgs, handlers.create);
  // The group receives a shared pointer, so flags added to *create afterwards still belong to the
  // command in the group. The other subcommands rely on this too.
  group->AddCommand(create);
  AddFileFlag(*create, &requestFilePath, file_help + ". This field is mandatory.");
  AddChangeFlags(*create);

  auto update = Leaf("update", fmt::format("Update a {} for secret-store", kind.noun),
                     platform::cli::NoArgs, handlers.update);
  group->AddCommand(update);
  AddFileFlag(*update, &requestFilePath, file_help + " update. This field is mandatory.");
  AddChangeFlags(*update);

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
  // Only the --dry-run half of AddChangeFlags: delete has no document to print, so it gets no -o.
  AddDryRunFlag(*remove);

  auto apply =
      Leaf("apply", fmt::format("Create or update {} for secret-store from files", kind.list_noun),
           platform::cli::NoArgs, handlers.apply);
  apply->long_help = ApplyHelp(kind.list_noun);
  group->AddCommand(apply);
  AddPathFlags(*apply, PathHelp(kind.list_noun), /*required=*/true);
  AddChangeFlags(*apply);

  auto diff = Leaf(
      "diff",
      fmt::format("Show the changes that apply would make to {} for secret-store", kind.list_noun),
      platform::cli::NoArgs, handlers.diff);
  diff->long_help = DiffHelp(kind.list_noun, /*masked=*/false);
  diff->failure_status = kDiffFailureStatus;
  group->AddCommand(diff);
  AddPathFlags(*diff, PathHelp(kind.list_noun), /*required=*/true);
  return group;
}

// The --output value when it was given on the command line.
OutputFormat GivenOutput(Command& command) {
  // An empty result means that the user chose nothing, which leaves the default to GetObject or
  // ListObjects. Returning outputFormat regardless could hand get the "table" default of list, or
  // list the "yaml" default of get.
  if (!command.Flags().Changed("output")) return std::nullopt;
  return outputFormat;
}

// --dry-run and -o of a create, update or apply command, checked before anything else.
Result<ChangeOptions> ChangeOptionsOf(Command& command, std::string_view verb) {
  // Stays empty unless -o was given, so that an explicit -o "" can be told apart from no -o at
  // all.
  std::optional<std::string> output;
  if (command.Flags().Changed("output")) output = changeOutputFormat;
  return ReadChangeOptions(verb, dryRun, output);
}

// Where a key-value secret's document comes from: the file of -f, or NAME and its values.
enum class SecretSource { File, Values };

// Decides from which flags were given, not from their text, so -f "" still counts as a file. "-f
// a.yaml db" fails as a mix, "db --from-literal k=v" gives Values, "db" alone lacks values and
// "--from-literal k=v" alone lacks NAME. When Values is returned, args holds a name, and the
// handlers depend on that for args.at(0).
Result<SecretSource> SecretSourceOf(Command& command, const Args& args) {
  const bool file = command.Flags().Changed("file");
  const bool values = secretValues.Any();
  const bool named = !args.empty();
  if (file && (named || values)) {
    return LogAndFail(
        "-f cannot be given together with NAME, --from-literal, --from-file or --from-env-file");
  }
  // The mix was ruled out above, so here the file stands alone. Below this line no file was given.
  if (file) return SecretSource::File;
  // The secret commands that call this do not mark --file required, since NAME can replace it, so
  // the missing flag has to be reported here.
  if (!named && !values) return LogAndFail("required flag(s) \"file\" not set");
  if (!values) return LogAndFail("NAME needs --from-literal, --from-file or --from-env-file");
  if (!named) return LogAndFail("--from-literal, --from-file and --from-env-file need NAME");
  return SecretSource::Values;
}

// The documents of apply and diff from -f and -R, each loaded and checked.
template <class Document>
Result<std::vector<PreparedDocument>> DocumentsOfPaths(const ObjectKind& kind,
                                                       const NamespaceAndEndpoint& where) {
  if (requestPaths.empty()) return LogAndFail("-f names no file");  // as `-f ""` does
  // Turns folders into the files in them, going into subfolders only with -R, before any document
  // is loaded.
  auto files = ExpandRequestPaths(requestPaths, recursiveRequestPaths);
  if (!files) return LogAndFail(files.error().text());
  return PrepareDocuments<Document>(kind, *files, where.namespace_name);
}

// The context comes first because preparing the documents needs its namespace. All documents are
// then prepared before ApplyDocuments gets them, so one bad file stops the run before anything is
// sent.
template <class Document>
Result<void> ApplyPaths(const ObjectKind& kind, const ChangeOptions& options) {
  log::V(9)->Outputf("[{}] file paths: {}", HandlerName("apply", kind),
                     fmt::join(requestPaths, ", "));
  auto where = ResolveContext();
  if (!where) return platform::Fail(where.error());
  auto documents = DocumentsOfPaths<Document>(kind, *where);
  if (!documents) return platform::Fail(documents.error());
  return ApplyDocuments(kind, *where, std::move(*documents), options);
}

// Takes the same steps as ApplyPaths up to the prepared documents, so both commands load and check
// files alike and diff compares what apply would send. It needs no ChangeOptions, as diff has
// neither --dry-run nor -o.
template <class Document>
Result<void> DiffPaths(const ObjectKind& kind, bool show_values) {
  log::V(9)->Outputf("[{}] file paths: {}", HandlerName("diff", kind),
                     fmt::join(requestPaths, ", "));
  auto where = ResolveContext();
  if (!where) return platform::Fail(where.error());
  auto documents = DocumentsOfPaths<Document>(kind, *where);
  if (!documents) return platform::Fail(documents.error());
  return DiffDocuments(kind, *where, *documents, show_values);
}

}  // namespace

std::shared_ptr<Command> NewPolicyCmd() {
  return NewGroupCmd(kPolicyKind, {createPolicy, updatePolicy, getPolicy, listPolicies,
                                   deletePolicy, applyPolicy, diffPolicy});
}

std::shared_ptr<Command> NewRoleCmd() {
  return NewGroupCmd(kRoleKind,
                     {createRole, updateRole, getRole, listRoles, deleteRole, applyRole, diffRole});
}

// Returns the commands one by one instead of in a group, so the caller has to attach them.
// NewGroupCmd does not fit, because create, update and apply accept an optional NAME and diff can
// mask values.
SecretCmds NewSecretCmds() {
  static const std::string kFileHelp =
      "YAML file containing the request body required for the secret. Instead of it, give NAME "
      "and --from-literal, --from-file or --from-env-file.";
  const std::string values_note =
      "\n\nWith NAME, the secret is made of the values of --from-literal, --from-file and "
      "--from-env-file instead of a file: {\"metadata\":{\"name\":NAME},\"spec\":{KEY:VALUE,...}}.";
  // At most one argument lets both forms through, with NAME and without. Whether it fits the flags
  // is settled later by SecretSourceOf.
  auto create =
      Leaf("create [NAME]", "Create a secret", platform::cli::MaximumNArgs(1), createSecret);
  create->long_help = "Create a secret" + values_note;
  auto update =
      Leaf("update [NAME]", "Update a secret", platform::cli::MaximumNArgs(1), updateSecret);
  update->long_help = "Update a secret" + values_note +
                      " The whole spec is replaced: keys that are not given are removed.";
  auto get = Leaf("get", "Get a secret", platform::cli::ExactArgs(1), getSecret);
  auto list = Leaf("list", "List secrets", platform::cli::NoArgs, listSecrets);
  auto remove = Leaf("delete", "Delete a secret", platform::cli::ExactArgs(1), deleteSecret);
  auto apply = Leaf("apply [NAME]", "Create or update secrets from files",
                    platform::cli::MaximumNArgs(1), applySecret);
  apply->long_help = ApplyHelp("secrets") + values_note;
  auto diff = Leaf("diff", "Show the changes that apply would make to secrets",
                   platform::cli::NoArgs, diffSecret);
  diff->long_help = DiffHelp("secrets", /*masked=*/true);
  diff->failure_status = kDiffFailureStatus;
  // Bound directly and not through AddFileFlag, which would make -f mandatory and rule out the
  // NAME form.
  create->Flags().StringVarP(&secretFilePath, "file", "f", "", kFileHelp);
  AddValueFlags(*create);
  AddChangeFlags(*create);
  update->Flags().StringVarP(&secretFilePath, "file", "f", "", kFileHelp);
  AddValueFlags(*update);
  AddChangeFlags(*update);
  AddGetOutputFlag(*get);
  AddListOutputFlag(*list);
  AddYesFlag(*remove);
  AddDryRunFlag(*remove);
  // Not required, for the same reason as with create; SecretSourceOf reports the case where
  // neither source is given.
  AddPathFlags(
      *apply,
      PathHelp("secrets") +
          ". Instead of them, give NAME and --from-literal, --from-file or --from-env-file",
      /*required=*/false);
  AddValueFlags(*apply);
  AddChangeFlags(*apply);
  // Required here, unlike for apply: diff takes no NAME and no value flags, so files are its only
  // source.
  AddPathFlags(*diff, PathHelp("secrets"), /*required=*/true);
  diff->Flags().BoolVar(&showSecrets, "show-secrets", false,
                        "show the secrets' values instead of masking them");
  return {.create = create,
          .update = update,
          .get = get,
          .list = list,
          .remove = remove,
          .apply = apply,
          .diff = diff};
}

// The options are checked first, so a wrong --dry-run or -o fails before the request file is
// opened. The other changing handlers keep this order.
platform::Result<void> createPolicy(Command& command, const Args&) {
  auto options = ChangeOptionsOf(command, "create");
  if (!options) return platform::Fail(options.error());
  return CreateObject<SecretStorePolicyYAML>(kPolicyKind, requestFilePath, *options);
}
platform::Result<void> updatePolicy(Command& command, const Args&) {
  auto options = ChangeOptionsOf(command, "update");
  if (!options) return platform::Fail(options.error());
  return UpdateObject<SecretStorePolicyYAML>(kPolicyKind, requestFilePath, *options);
}
// args.at(0) relies on ExactArgs(1), which the group builder sets for get and delete.
platform::Result<void> getPolicy(Command& command, const Args& args) {
  return GetObject(kPolicyKind, args.at(0), GivenOutput(command), ignoreNotFound);
}
platform::Result<void> listPolicies(Command& command, const Args&) {
  return ListObjects(kPolicyKind, GivenOutput(command), noHeaders);
}
// Uses only dry_run from the options, since delete registers no -o. Standard input is passed in
// for the confirmation that --yes replaces.
platform::Result<void> deletePolicy(Command& command, const Args& args) {
  auto options = ChangeOptionsOf(command, "delete");
  if (!options) return platform::Fail(options.error());
  return DeleteObject(kPolicyKind, args.at(0), confirmDeletion, std::cin, options->dry_run,
                      ignoreNotFound);
}
platform::Result<void> applyPolicy(Command& command, const Args&) {
  auto options = ChangeOptionsOf(command, "apply");
  if (!options) return platform::Fail(options.error());
  return ApplyPaths<SecretStorePolicyYAML>(kPolicyKind, *options);
}
// Values are shown in full, in line with the help text built with masked set to false. There is no
// flag to change this for policies or roles.
platform::Result<void> diffPolicy(Command&, const Args&) {
  return DiffPaths<SecretStorePolicyYAML>(kPolicyKind, /*show_values=*/true);
}

// The role handlers mirror the policy ones and differ only in kind and document type, so a change
// to one set usually belongs in the other.
platform::Result<void> createRole(Command& command, const Args&) {
  auto options = ChangeOptionsOf(command, "create");
  if (!options) return platform::Fail(options.error());
  return CreateObject<SecretStoreRoleYAML>(kRoleKind, requestFilePath, *options);
}
platform::Result<void> updateRole(Command& command, const Args&) {
  auto options = ChangeOptionsOf(command, "update");
  if (!options) return platform::Fail(options.error());
  return UpdateObject<SecretStoreRoleYAML>(kRoleKind, requestFilePath, *options);
}
platform::Result<void> getRole(Command& command, const Args& args) {
  return GetObject(kRoleKind, args.at(0), GivenOutput(command), ignoreNotFound);
}
platform::Result<void> listRoles(Command& command, const Args&) {
  return ListObjects(kRoleKind, GivenOutput(command), noHeaders);
}
platform::Result<void> deleteRole(Command& command, const Args& args) {
  auto options = ChangeOptionsOf(command, "delete");
  if (!options) return platform::Fail(options.error());
  return DeleteObject(kRoleKind, args.at(0), confirmDeletion, std::cin, options->dry_run,
                      ignoreNotFound);
}
platform::Result<void> applyRole(Command& command, const Args&) {
  auto options = ChangeOptionsOf(command, "apply");
  if (!options) return platform::Fail(options.error());
  return ApplyPaths<SecretStoreRoleYAML>(kRoleKind, *options);
}
platform::Result<void> diffRole(Command&, const Args&) {
  return DiffPaths<SecretStoreRoleYAML>(kRoleKind, /*show_values=*/true);
}

// The source is settled before the options, so mixing -f with NAME is reported ahead of a wrong
// --dry-run. After that the two forms part: values build the document from NAME, and a file goes
// the same way as for policies and roles.
platform::Result<void> createSecret(Command& command, const Args& args) {
  auto source = SecretSourceOf(command, args);
  if (!source) return platform::Fail(source.error());
  auto options = ChangeOptionsOf(command, "create");
  if (!options) return platform::Fail(options.error());
  if (*source == SecretSource::Values)
    return CreateSecretFromValues(args.at(0), secretValues, *options);
  return CreateObject<SecretYAML>(kSecretKind, secretFilePath, *options);
}
// Follows createSecret step by step. Either form replaces the whole spec, so a key left out of the
// flags is removed from the stored secret.
platform::Result<void> updateSecret(Command& command, const Args& args) {
  auto source = SecretSourceOf(command, args);
  if (!source) return platform::Fail(source.error());
  auto options = ChangeOptionsOf(command, "update");
  if (!options) return platform::Fail(options.error());
  if (*source == SecretSource::Values)
    return UpdateSecretFromValues(args.at(0), secretValues, *options);
  return UpdateObject<SecretYAML>(kSecretKind, secretFilePath, *options);
}
platform::Result<void> getSecret(Command& command, const Args& args) {
  return GetObject(kSecretKind, args.at(0), GivenOutput(command), ignoreNotFound);
}
platform::Result<void> listSecrets(Command& command, const Args&) {
  return ListObjects(kSecretKind, GivenOutput(command), noHeaders);
}
platform::Result<void> deleteSecret(Command& command, const Args& args) {
  auto options = ChangeOptionsOf(command, "delete");
  if (!options) return platform::Fail(options.error());
  return DeleteObject(kSecretKind, args.at(0), confirmDeletion, std::cin, options->dry_run,
                      ignoreNotFound);
}
// Both forms end in ApplyDocuments. Files go through ApplyPaths, while NAME and its values make a
// single document here.
platform::Result<void> applySecret(Command& command, const Args& args) {
  auto source = SecretSourceOf(command, args);
  if (!source) return platform::Fail(source.error());
  auto options = ChangeOptionsOf(command, "apply");
  if (!options) return platform::Fail(options.error());
  if (*source == SecretSource::File) return ApplyPaths<SecretYAML>(kSecretKind, *options);
  // Logs the name only; the values must not be added to this line.
  log::V(9)->Outputf("[applySecret] name: {}", args.at(0));
  // Resolved before the values are read, so a context that cannot be resolved fails before any
  // --from-file is opened.
  auto where = ResolveContext();
  if (!where) return platform::Fail(where.error());
  auto document = PrepareSecretFromValues(args.at(0), secretValues);
  if (!document) return platform::Fail(document.error());
  // A list of one document, so a secret made from values is created or updated by the same code as
  // those from files.
  return ApplyDocuments(kSecretKind, *where, {std::move(*document)}, *options);
}
// showSecrets is false unless --show-secrets is given, so values are masked by default.
platform::Result<void> diffSecret(Command&, const Args&) {
  return DiffPaths<SecretYAML>(kSecretKind, showSecrets);
}

// Sets the level for the whole process, so it has to run before a handler for that handler's V(9)
// lines to follow --verbose. If the flag cannot be read as a 32-bit integer, the error is returned
// and the level stays as it was.
platform::Result<void> ApplyVerbosity(Command& command, const Args&) {
  auto verbose = command.Flags().GetInt32("verbose");
  if (!verbose) return platform::Fail(verbose.error());
  pluginruntime::log::SetVerbosity(*verbose);
  return {};
}

}  // namespace secret
