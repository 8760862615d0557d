// The plugin's own command tree: the policy and role groups and the key-value secret commands,
// with the flag variables their handlers read.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cmd/plugin/secret/common/secret_values.h"
#include "platform/cli/command.h"
#include "platform/errors/errors.h"

namespace secret {

using platform::cli::Command;
using Args = std::vector<std::string>;

// Process-wide flag variables, shared by the commands that register them.
extern std::string requestFilePath;  // --file of the policy and role create and update commands
extern std::string secretFilePath;   // --file of the secret create and update commands
extern std::string outputFormat;     // --output of every get and list command
extern bool confirmDeletion;         // --yes of every delete command
extern std::vector<std::string> requestPaths;  // --file of every apply and diff command
extern bool recursiveRequestPaths;             // --recursive of every apply and diff command
extern std::string dryRun;              // --dry-run of every create, update, apply and delete
extern std::string changeOutputFormat;  // --output of every create, update and apply command
extern bool showSecrets;                // --show-secrets of the secret diff command
extern SecretValueFlags secretValues;   // --from-literal, --from-file and --from-env-file
extern bool ignoreNotFound;             // --ignore-not-found of every get and delete command
extern bool noHeaders;                  // --no-headers of every list command

// `policy` with create, update, get, list, delete, apply and diff, flags registered as they are
// added.
std::shared_ptr<Command> NewPolicyCmd();
// `role`, built the same way.
std::shared_ptr<Command> NewRoleCmd();
// The seven key-value secret commands, one member each.
struct SecretCmds {
  std::shared_ptr<Command> create;
  std::shared_ptr<Command> update;
  std::shared_ptr<Command> get;
  std::shared_ptr<Command> list;
  std::shared_ptr<Command> remove;  // `delete`, a word C++ keeps for itself
  std::shared_ptr<Command> apply;
  std::shared_ptr<Command> diff;
};
SecretCmds NewSecretCmds();

platform::Result<void> createPolicy(Command&, const Args&);
platform::Result<void> updatePolicy(Command&, const Args&);
platform::Result<void> getPolicy(Command&, const Args&);
platform::Result<void> listPolicies(Command&, const Args&);
platform::Result<void> deletePolicy(Command&, const Args&);
platform::Result<void> applyPolicy(Command&, const Args&);
platform::Result<void> diffPolicy(Command&, const Args&);
platform::Result<void> createRole(Command&, const Args&);
platform::Result<void> updateRole(Command&, const Args&);
platform::Result<void> getRole(Command&, const Args&);
platform::Result<void> listRoles(Command&, const Args&);
platform::Result<void> deleteRole(Command&, const Args&);
platform::Result<void> applyRole(Command&, const Args&);
platform::Result<void> diffRole(Command&, const Args&);
platform::Result<void> createSecret(Command&, const Args&);
platform::Result<void> updateSecret(Command&, const Args&);
platform::Result<void> getSecret(Command&, const Args&);
platform::Result<void> listSecrets(Command&, const Args&);
platform::Result<void> deleteSecret(Command&, const Args&);
platform::Result<void> applySecret(Command&, const Args&);
platform::Result<void> diffSecret(Command&, const Args&);

// The root's persistent pre-run hook: hands --verbose to the logger.
platform::Result<void> ApplyVerbosity(Command& command, const Args& args);

}  // namespace secret
