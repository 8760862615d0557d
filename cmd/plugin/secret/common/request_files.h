// Which files `apply` and `diff` read: the paths given with -f, folders expanded into the request
// files they hold.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/errors/errors.h"

namespace secret {

// A name of the files a folder gives to apply and diff, and completion offers for -f: *.yaml,
// *.yml or *.json.
bool IsRequestFileName(std::string_view name);

// Expands the -f paths, in the order given:
//   - a file stays as it is, whatever its name ("-" is standard input, at most once);
//   - a folder gives its files named *.yaml, *.yml or *.json, in byte order of their names;
//     `recursive` also walks its subfolders, where they fall in that order; entries whose names
//     begin with "." are skipped, and a linked folder inside a folder is not entered.
// A path that cannot be looked up is kept, so reading it reports why. Errors:
//   -f - names standard input more than once
//   failed to read folder FOLDER: <reason>
//   FOLDER holds no .yaml, .yml or .json file          (also when its subfolders hold some: "…
//                                                       file; -R reads its subfolders")
platform::Result<std::vector<std::string>> ExpandRequestPaths(const std::vector<std::string>& paths,
                                                              bool recursive);

}  // namespace secret
