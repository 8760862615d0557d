// Key-value secrets made from values given on the command line (`create NAME --from-literal ...`)
// rather than from a request file.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/errors/errors.h"

namespace secret {

// The values of --from-literal, --from-file and --from-env-file, each as often as given.
struct SecretValueFlags {
  std::vector<std::string> literals = {};   // KEY=VALUE, split at the first "="
  std::vector<std::string> files = {};      // [KEY=]PATH
  std::vector<std::string> env_files = {};  // PATH of KEY=VALUE lines (env_file.h)

  bool Any() const { return !literals.empty() || !files.empty() || !env_files.empty(); }
};

// The keys and their text values, in byte order of the keys. A file's value is its bytes exactly,
// a final line break included; its key defaults to the file's name; a folder gives one key per
// regular file in it (named after it; subfolders are left out). Every value must be UTF-8 text.
// Errors (nothing is read past the first):
//   --from-literal needs KEY=VALUE: a value given has no "="
//   --from-file KEY=PATH needs a path after "="
//   --from-file KEY=FOLDER: a folder gives one key per file, named after it; give it without KEY=
//   failed to read PATH: <reason>          failed to read folder FOLDER: <reason>
//   PATH is not UTF-8 text; binary values are not supported
//   the value of "KEY" given with --from-literal is not UTF-8 text; binary values are not supported
//   FILE line N has no "=": each line must be KEY=VALUE
//   invalid key "a/b": a key must be UTF-8 text, not empty, without "/" or control characters
//   (from an env file: "FILE line N: invalid key ...")
//   key "password" is given twice
platform::Result<std::map<std::string, std::string>> ReadSecretValues(
    const SecretValueFlags& flags);

// The request body of a secret with these values: {"metadata":{"name":NAME},"spec":{...}}.
platform::Result<std::string> SecretValuesBody(std::string_view name,
                                               const std::map<std::string, std::string>& values);

}  // namespace secret
